#pragma once
// The compositor's GLSL ES program: one full-canvas draw paints background, shadowed rounded video (crop, zoom,
// zoom motion blur), camera bubble, click ring, cursor with its trail, shortcut label and subtitle layer.
// Texture units: 1 video, 3 cursor atlas, 4 blurred video, 5 background image, 6 camera, 7 shortcut label,
// 8 subtitle layer; the uniform block (Uniforms) at binding 0.

#include <cstdint>
#include <string>
#include <string_view>

#include "export/compositor/uniforms.h"

namespace pv::export_compositor {

inline constexpr unsigned unit_video = 1, unit_cursor = 3, unit_blurred = 4, unit_background = 5, unit_camera = 6,
                          unit_shortcut = 7, unit_subtitle = 8;

// The layers a frame draws, read from its uniforms with the shader's own thresholds. Each set gets its own
// build of the program with the other layers compiled out: a GPU without branch skipping (llvmpipe runs both
// sides of every branch) then pays only for what the frame shows. The drawn pixels are the same.
struct ShaderFeatures {
  uint32_t background = 0;  // 0 solid, 1 gradient, 2 blurred recording, 3 image
  bool zoom_blur = false, camera = false, click = false, cursor = false, cursor_trail = false, label = false,
       subtitle = false;
  // Drawn only where the video rectangle shows the source, clear of its corners (see draw_boxes.h): no
  // background, corners or shadow.
  bool interior = false;
  uint32_t key() const;
};
ShaderFeatures shader_features(const Uniforms& u);

std::string_view compositor_vertex_source();
std::string compositor_fragment_source(const ShaderFeatures& features);

}  // namespace pv::export_compositor
