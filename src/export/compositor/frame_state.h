#pragma once
// What the renderer is told about each output frame besides the source texture. The zoom, click kinds, images
// and subtitle frames are the export rules' and text overlays' own types.

#include <cstdint>
#include <optional>
#include <string>

#include "export/rules/camera_state.h"
#include "export/rules/rgba_image.h"
#include "export/rules/shortcut_tracks.h"
#include "export/overlays/subtitle_metrics.h"

namespace pv::export_compositor {

using export_rules::ClickKind;
using export_rules::RgbaImage;
using export_rules::ZoomState;
using export_overlays::SubtitleFrame;

struct OverlayState {
  std::optional<std::string> shortcut_label;
  float shortcut_opacity = 0;
  float click_x = 0.5f, click_y = 0.5f;  // source uv
  float click_progress = 0;
  ClickKind click_kind = ClickKind::none;
  bool operator==(const OverlayState&) const = default;
};

// How the cursor is drawn this frame.
struct CursorDraw {
  float x = 0.5f, y = 0.5f;  // hotspot in source uv
  bool render = false;
  float opacity = 1;
  float scale = 1;
  uint8_t shape = 0;  // 0 arrow, 1 hand, 2 text beam; other values draw the arrow
  bool operator==(const CursorDraw&) const = default;
};

}  // namespace pv::export_compositor
