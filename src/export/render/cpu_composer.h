#pragma once
// The render loop's composer over the CPU renderer: the decoded frames are drawn from where the decoder left
// them (no upload), and each frame is composed straight into a CPU texture of the ring the encoder reads.
//
// Threads: the thread that composes (see export_backend.h); the renderer's helpers draw its bands.

#include <memory>

#include "export/compositor/cpu_renderer.h"
#include "export/compositor/frame_ring.h"
#include "export/render/export_backend.h"

namespace pv::export_render {

class CpuComposer final : public FrameComposer {
public:
  explicit CpuComposer(std::unique_ptr<export_compositor::CpuRenderer> renderer) : renderer_(std::move(renderer)) {}
  void set_frame_owner(const os::gpu::Device* owner) { frame_owner_ = owner; }

  Status prepare_screen_surface(uint32_t width, uint32_t height) override;
  bool prepare_camera_surface(uint32_t width, uint32_t height) override;
  std::optional<std::pair<uint32_t, uint32_t>> camera_surface_size() const override { return camera_size_; }
  Status prepare_output_surface() override;
  Status upload_screen(const SourceFrame& frame) override;
  Status upload_camera(const SourceFrame& frame) override;
  Status render(const FrameDraw& draw, const export_rules::RenderStyle& style) override;
  Result<os::gpu::TexturePtr> finish_frame() override;

private:
  std::unique_ptr<export_compositor::CpuRenderer> renderer_;
  const os::gpu::Device* frame_owner_ = nullptr;
  std::optional<std::pair<uint32_t, uint32_t>> screen_size_, camera_size_;
  os::gpu::TexturePtr screen_, camera_;  // the decoded frames drawn from, held until the next ones
  export_compositor::FrameRing ring_;
  os::gpu::TexturePtr composed_;
  bool screen_uploaded_ = false;  // since the last frame was drawn
};

}  // namespace pv::export_render
