#pragma once
// One frame of an export's look described as JSON, drawn with the real renderer: what the one-frame tool
// (pennyvale-render-frame) and the pixel tests draw. Keys:
//   output [W, H]; source: a PNG path or {"color": [r, g, b], "width", "height"} (0..255); video_size [w, h]
//   (default the source's); style: RenderStyle fields by name (absent ones as without a style configuration);
//   background_image, camera: PNG paths; frame_index; zoom, zoom_prev {scale, offset_x, offset_y};
//   cursor, cursor_prev {x, y, shape, opacity, scale, render}; fps; motion_blur; motion_blur_strength;
//   click {x, y, progress, kind: "left" | "right" | "none"}; shortcut {label, opacity}; subtitle {text, style}.
// Relative paths are taken from base_dir. The frame is drawn by the back end of `kind`.

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "export/compositor/compositor_choice.h"
#include "export/compositor/frame_state.h"
#include "export/compositor/gpu_renderer.h"

namespace pv::export_compositor {

Result<RgbaImage> render_frame_scene(const nlohmann::json& scene, const std::filesystem::path& base_dir,
                                     CompositorKind kind = CompositorKind::gpu);

}  // namespace pv::export_compositor
