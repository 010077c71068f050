#pragma once
// Where frames enter and leave the compositor. The input surface is one GPU texture of the decoded size, written
// from the decoder's BGRA frame when a new frame becomes current (a second one serves the camera). The output
// surface is the output-sized render target; each composed frame is read back into a CPU texture of a small
// reused ring, the kind of frame the encoder takes.
// Threads: the renderer's thread only.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/error.h"
#include "export/compositor/gpu_renderer.h"
#include "os/gpu/gl_device.h"
#include "os/gpu/gpu.h"

namespace pv::export_compositor {

class DxInputSurface {
public:
  static Result<DxInputSurface> create(GpuRenderer& renderer, uint32_t width, uint32_t height);
  // The decoder's frame, of the surface's size.
  Status update(const os::gpu::Texture2D& frame);
  // BGRA rows, row_pitch bytes apart.
  Status update(std::span<const uint8_t> bgra, size_t row_pitch);
  const os::gpu::GlTexture& texture() const { return *texture_; }
  uint32_t width() const { return texture_->width(); }
  uint32_t height() const { return texture_->height(); }

private:
  os::gpu::GlDevice* device_ = nullptr;
  std::unique_ptr<os::gpu::GlTexture> texture_;
};

class DxOutputSurface {
public:
  // ring_size frames are kept for reuse; frame_owner (may be null) is the device the frames report.
  static Result<DxOutputSurface> create(GpuRenderer& renderer, uint32_t width, uint32_t height,
                                        const os::gpu::Device* frame_owner = nullptr, size_t ring_size = 4);
  os::gpu::GlTexture& target() { return *target_; }
  // Waits for the frame and reads it into a ring frame nobody else holds (a new one when all are held).
  Result<os::gpu::TexturePtr> read_back();
  // Reads the frame into a given CPU texture of the output size.
  Status read_back_into(os::gpu::Texture2D& frame);

private:
  os::gpu::GlDevice* device_ = nullptr;
  const os::gpu::Device* frame_owner_ = nullptr;
  std::unique_ptr<os::gpu::GlTexture> target_;
  std::vector<os::gpu::TexturePtr> ring_;
  size_t ring_size_ = 0;
  size_t next_ = 0;
};

}  // namespace pv::export_compositor
