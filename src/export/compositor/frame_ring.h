#pragma once
// The composed frames handed to the encoder: a small ring of CPU textures reused once the encoder has dropped
// them (only the ring still holds one), and a new frame when all are held.
// Threads: the composing thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "os/gpu/gpu.h"

namespace pv::export_compositor {

class FrameRing {
public:
  FrameRing() = default;
  // frame_owner (may be null) is the device the frames report; ring_size frames are kept for reuse.
  FrameRing(const os::gpu::Device* frame_owner, uint32_t width, uint32_t height, size_t ring_size)
      : frame_owner_(frame_owner), width_(width), height_(height), ring_size_(ring_size < 1 ? 1 : ring_size) {}

  void set_frame_owner(const os::gpu::Device* owner) { frame_owner_ = owner; }

  os::gpu::TexturePtr next_free() {
    for (size_t tried = 0; tried < ring_.size(); ++tried) {
      auto& candidate = ring_[(next_ + tried) % ring_.size()];
      if (candidate.use_count() == 1) {
        next_ = (next_ + tried + 1) % ring_.size();
        return candidate;
      }
    }
    auto frame = std::make_shared<os::gpu::Texture2D>(frame_owner_, os::gpu::TextureDesc{width_, height_});
    if (ring_.size() < ring_size_) ring_.push_back(frame);
    return frame;
  }

private:
  const os::gpu::Device* frame_owner_ = nullptr;
  uint32_t width_ = 0, height_ = 0;
  size_t ring_size_ = 1;
  std::vector<os::gpu::TexturePtr> ring_;
  size_t next_ = 0;
};

}  // namespace pv::export_compositor
