#pragma once
// The compositor's GLSL ES program: one full-canvas draw paints background, shadowed rounded video (crop, zoom,
// zoom motion blur), camera bubble, click ring, cursor with its trail, shortcut label and subtitle layer.
// Texture units: 1 video, 3 cursor atlas, 4 blurred video, 5 background image, 6 camera, 7 shortcut label,
// 8 subtitle layer; the uniform block (Uniforms) at binding 0.

#include <string_view>

namespace pv::compositor {

inline constexpr unsigned unit_video = 1, unit_cursor = 3, unit_blurred = 4, unit_background = 5, unit_camera = 6,
                          unit_shortcut = 7, unit_subtitle = 8;

std::string_view compositor_vertex_source();
std::string_view compositor_fragment_source();

}  // namespace pv::compositor
