#include "export/rules/cursor_atlas.h"

#include "export/rules/cursor_shapes.h"
#include "export/rules/lanczos_halve.h"

namespace pv::export_rules {

RgbaImage build_cursor_atlas() {
  RgbaImage canvas = RgbaImage::transparent(kAtlasCanvasWidth, kAtlasCanvasHeight);
  draw_arrow_cursor(canvas, 0);
  draw_hand_cursor(canvas, kAtlasCanvasHeight);
  draw_ibeam_cursor(canvas, 2 * kAtlasCanvasHeight);
  return halve_lanczos3(canvas);
}

const RgbaImage& cursor_atlas() {
  // A function-local static is initialised exactly once, and other first callers wait for it.
  static const RgbaImage atlas = build_cursor_atlas();
  return atlas;
}

}  // namespace pv::export_rules
