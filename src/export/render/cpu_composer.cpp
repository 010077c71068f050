#include "export/render/cpu_composer.h"

#include <string>

namespace pv::export_render {
namespace {

// Composed frames in flight at once: the queue to the encoder, the one it writes and the one being drawn.
constexpr size_t output_ring_size = 6;

Status check_frame(const SourceFrame& frame, const std::optional<std::pair<uint32_t, uint32_t>>& size,
                   const char* what) {
  if (!frame.texture) return Error(std::string("The ") + what + " frame holds no pixels");
  const auto& desc = frame.texture->desc();
  if (!size || desc.width != size->first || desc.height != size->second)
    return Error(std::string("The ") + what + " frame is " + std::to_string(desc.width) + "x" +
                 std::to_string(desc.height) + ", not the size its surface was prepared for");
  if (desc.format != os::gpu::Format::b8g8r8a8_unorm) return Error(std::string("The ") + what + " frame is not BGRA");
  return ok();
}

}  // namespace

Status CpuComposer::prepare_screen_surface(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return Error("The screen video has no pixels");
  screen_size_ = std::pair{width, height};
  return ok();
}

bool CpuComposer::prepare_camera_surface(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return false;
  camera_size_ = std::pair{width, height};
  return true;
}

Status CpuComposer::prepare_output_surface() {
  ring_ = export_compositor::FrameRing(frame_owner_, renderer_->output_width(), renderer_->output_height(),
                                       output_ring_size);
  return ok();
}

Status CpuComposer::upload_screen(const SourceFrame& frame) {
  PV_TRY_STATUS(check_frame(frame, screen_size_, "screen"));
  screen_ = frame.texture;
  screen_uploaded_ = true;
  return ok();
}

Status CpuComposer::upload_camera(const SourceFrame& frame) {
  PV_TRY_STATUS(check_frame(frame, camera_size_, "camera"));
  camera_ = frame.texture;
  return ok();
}

Status CpuComposer::render(const FrameDraw& draw, const export_rules::RenderStyle& style) {
  if (!screen_) return Error("No screen frame was given before the first frame was drawn");
  renderer_->zoom_motion_blur(draw.zoom, draw.zoom_previous, draw.zoom_motion_blur);
  renderer_->cursor_motion_blur(draw.cursor.x, draw.cursor.y, draw.cursor_previous_x, draw.cursor_previous_y,
                                draw.recording_fps, draw.cursor_blur_strength);
  if (!screen_uploaded_) renderer_->source_unchanged();
  screen_uploaded_ = false;
  composed_ = ring_.next_free();
  const os::gpu::Texture2D* camera = draw.camera_shown && camera_ ? camera_.get() : nullptr;
  return renderer_->render_composited_frame(*screen_, *composed_, draw.zoom, draw.cursor, draw.overlay, draw.subtitle,
                                            style, camera, draw.camera_aspect);
}

Result<os::gpu::TexturePtr> CpuComposer::finish_frame() {
  if (!composed_) return Error("No frame was drawn");
  return std::move(composed_);
}

}  // namespace pv::export_render
