#pragma once
// Where a frame's layers can change pixels, in output pixels, from the uniforms the frame is drawn with. The
// renderer draws a frame in parts: the video rectangle with the layers that cover it wholly, then the box of
// each small layer on top (cursor with its trail, click ring, shortcut label, camera bubble) with every layer;
// outside the rectangle a still background and shadow stay from the frame before. Every box is a little larger
// than the pixels it must hold, so rounding never leaves a pixel out. Pure: no GPU here.

#include <cstdint>
#include <vector>

#include "export/compositor/compositor_shader.h"
#include "export/compositor/uniforms.h"
#include "os/gpu/gl_device.h"
#include "export/rules/rgba_image.h"

namespace pv::export_compositor {

using os::gpu::PixelBox;

// The smallest box holding both (an empty box adds nothing).
PixelBox unite(const PixelBox& a, const PixelBox& b);
PixelBox intersect(const PixelBox& a, const PixelBox& b);

// The box of the rounded video rectangle with its corners.
PixelBox video_box(const Uniforms& u, uint32_t output_width, uint32_t output_height);

// The pixels the interior build of the program draws as the full one does: inside the video rectangle, clear of
// its rounded corners by the margin, and with their source points inside the source. Empty when the zoom and
// crop show anything past the source's edge there (the rectangle then shows background).
PixelBox interior_box(const Uniforms& u, uint32_t output_width, uint32_t output_height);

// The box of a texture_width x texture_height background texture's texels (the blurred recording, sampled
// linearly through the background's fill of the canvas) that no pixel outside `inner` reads: under the
// interior, where the frame never shows its background. Empty when `inner` is.
PixelBox unread_background_texels(const Uniforms& u, const PixelBox& inner, uint32_t output_width,
                                  uint32_t output_height, uint32_t texture_width, uint32_t texture_height);

// The box less `dx` on the left and right and `dy` at the top and bottom (empty when nothing is left).
PixelBox shrink(const PixelBox& box, uint32_t dx, uint32_t dy);

// The parts of the area outside the inner box (at most four, none empty).
std::vector<PixelBox> around(const PixelBox& area, const PixelBox& inner);

// The boxes of the small layers the features draw, each within the video box; empty ones are left out.
std::vector<PixelBox> overlay_boxes(const Uniforms& u, const ShaderFeatures& features, uint32_t output_width,
                                    uint32_t output_height);

// The box of a layer image's texels that are not fully transparent (empty when all are).
PixelBox visible_box(const export_rules::RgbaImage& image);

// Whether everything outside the video rectangle is the same on every frame drawn with these uniforms: a solid,
// image or still gradient background (the blurred recording and a moving gradient change with each frame).
bool background_is_still(const Uniforms& u, const ShaderFeatures& features);

// What the pixels outside the video rectangle depend on; equal keys draw equal backgrounds and shadows.
struct StillBackgroundKey {
  float values[20];
  bool operator==(const StillBackgroundKey& other) const;
};
StillBackgroundKey still_background_key(const Uniforms& u);

}  // namespace pv::export_compositor
