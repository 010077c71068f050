#pragma once
// The geometry of a frame on the CPU, from the uniforms the GL path draws with: the maps from canvas pixels to
// the video rectangle's coordinates ("fitted", 0..1 across the rectangle) and on to the source's uv, and the
// coverage images made once per style: the rounded rectangle, its shadow and the camera bubble. Each follows
// the GL program's formula pixel by pixel (hard edges where it has them). The click ring's coverage is made per
// frame, over its small box. Pure: no threads here.

#include <cstdint>
#include <vector>

#include "export/compositor/cpu_layers.h"
#include "export/compositor/uniforms.h"

namespace pv::export_compositor::cpu {

// Canvas pixels to fitted coordinates.
Map2 canvas_to_fitted(const Uniforms& u, uint32_t width, uint32_t height);
// Fitted coordinates to the source's uv after zoom and crop; `previous` takes the zoom motion blur's end point.
Map2 fitted_to_source(const Uniforms& u, bool previous = false);
// Canvas pixels to the uv of the background's fill (the blurred recording's aspect fill of the canvas).
Map2 canvas_to_fill(const Uniforms& u, uint32_t width, uint32_t height);

// One coverage byte a pixel over a box of the canvas; rows 4-byte aligned, as pixman wants.
struct CoverageImage {
  PixelBox box;
  size_t stride = 0;
  std::vector<uint8_t> bytes;

  void reset(const PixelBox& area);
  uint8_t* row(uint32_t canvas_y) { return bytes.data() + (canvas_y - box.y) * stride; }
  const uint8_t* row(uint32_t canvas_y) const { return bytes.data() + (canvas_y - box.y) * stride; }
  ImageView view();
};

// The rounded video rectangle and what follows from it.
struct VideoShape {
  PixelBox box;           // the pixels whose centres lie in the rectangle (corners included)
  uint32_t full_top = 0;  // rows [full_top, full_bottom) are covered across the whole box
  uint32_t full_bottom = 0;
  CoverageImage inside;  // 255 where the rectangle shows the video, 0 in its corners
  // The rows of the box above full_top and from full_bottom on, each as the one span of it that `inside`
  // covers (its coverage is all or nothing, and a rounded rectangle meets a row in one span); rows it misses
  // are left out.
  std::vector<PixelBox> edge_rows;
  CoverageImage shadow;  // the shadow's darkening outside the rectangle (empty without a shadow)
};
VideoShape video_shape(const Uniforms& u, uint32_t width, uint32_t height);

// The camera bubble's coverage (within the video rectangle), empty without a camera.
CoverageImage camera_coverage(const Uniforms& u, const VideoShape& shape, uint32_t width, uint32_t height);
// Canvas pixels to the camera frame's uv (mirrored, the bubble's square cut from the frame).
Map2 canvas_to_camera(const Uniforms& u, uint32_t width, uint32_t height);

// The click ring's coverage this frame (times the rectangle's), over the ring's box; empty without a click.
void click_ring_coverage(const Uniforms& u, const VideoShape& shape, uint32_t width, uint32_t height,
                         CoverageImage& out);

// The shortcut label's box in fitted coordinates: x, y, width, height.
struct FittedBox {
  double x = 0, y = 0, width = 0, height = 0;
};
FittedBox label_box(const Uniforms& u);

}  // namespace pv::export_compositor::cpu
