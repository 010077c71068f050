#include "export/compositor/frame_surfaces.h"

#include <spdlog/spdlog.h>

namespace pv::export_compositor {

using os::gpu::PixelOrder;

Result<DxInputSurface> DxInputSurface::create(GpuRenderer& renderer, uint32_t width, uint32_t height) {
  spdlog::info("DxInputSurface::new pre-allocating reusable shared texture of size {}x{}", width, height);
  DxInputSurface surface;
  surface.device_ = &renderer.device();
  PV_TRY(surface.texture_, renderer.device().create_texture(width, height, PixelOrder::bgra));
  return surface;
}

Status DxInputSurface::update(const os::gpu::Texture2D& frame) {
  const auto& desc = frame.desc();
  if (desc.width != width() || desc.height != height() || desc.format != os::gpu::Format::b8g8r8a8_unorm)
    return Error("The decoded frame is " + std::to_string(desc.width) + "x" + std::to_string(desc.height) +
                 ", the input surface " + std::to_string(width()) + "x" + std::to_string(height()));
  return device_->upload(*texture_, frame.pixels(0), frame.row_pitch());
}

Status DxInputSurface::update(std::span<const uint8_t> bgra, size_t row_pitch) {
  return device_->upload(*texture_, bgra, row_pitch);
}

Result<DxOutputSurface> DxOutputSurface::create(GpuRenderer& renderer, uint32_t width, uint32_t height,
                                                const os::gpu::Device* frame_owner, size_t ring_size) {
  spdlog::debug("DxOutputSurface::new starting for size {}x{}", width, height);
  DxOutputSurface surface;
  surface.device_ = &renderer.device();
  surface.frame_owner_ = frame_owner;
  surface.ring_size_ = std::max<size_t>(ring_size, 1);
  PV_TRY(surface.target_, renderer.device().create_texture(width, height, PixelOrder::rgba, {.render_target = true}));
  return surface;
}

Result<os::gpu::TexturePtr> DxOutputSurface::read_back() {
  os::gpu::TexturePtr frame;
  // A frame is free again once the encoder has dropped it (only the ring still holds it).
  for (size_t tried = 0; tried < ring_.size() && !frame; ++tried) {
    auto& candidate = ring_[(next_ + tried) % ring_.size()];
    if (candidate.use_count() == 1) {
      frame = candidate;
      next_ = (next_ + tried + 1) % ring_.size();
    }
  }
  if (!frame) {
    frame =
        std::make_shared<os::gpu::Texture2D>(frame_owner_, os::gpu::TextureDesc{target_->width(), target_->height()});
    if (ring_.size() < ring_size_) ring_.push_back(frame);
  }
  PV_TRY_STATUS(device_->read_back(*target_, *frame));
  return frame;
}

Status DxOutputSurface::read_back_into(os::gpu::Texture2D& frame) { return device_->read_back(*target_, frame); }

}  // namespace pv::export_compositor
