#pragma once
// The pooled textures the primary back end copies captured frames into. One pool serves every recording of the
// process, so a recording reuses the frames the one before it made instead of allocating (and faulting in) its
// own 8 MB a frame, and the resident size stays the same from one recording to the next.
//
// Threads: any; the pool's own mutex guards its list. A texture handed out is the holder's until it lets go.

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "capture/capture_sizes.h"
#include "common/error.h"
#include "os/gpu/gpu.h"

namespace pv::capture {

// A slow encoder costs dropped captures, not memory.
inline constexpr size_t kMaxPooledTextures = 4;

// Textures of one size; a texture is free when the pool holds the only reference to it.
class GpuTexturePool {
public:
  GpuTexturePool(std::shared_ptr<os::gpu::Device> device, PixelSize size) : device_(std::move(device)), size_(size) {}
  // The first free texture, else a new one while fewer than 4 exist, else nothing (the frame is dropped).
  Result<std::shared_ptr<os::gpu::Texture2D>> acquire();
  // Takes the size; a new size drops the pool's references (textures in use live on with their holders).
  void resize(PixelSize size);
  PixelSize size() const;
  size_t count() const;

private:
  const std::shared_ptr<os::gpu::Device> device_;  // makes every texture; lives as long as they may
  mutable std::mutex mutex_;
  PixelSize size_;                                             // guarded by mutex_
  std::vector<std::shared_ptr<os::gpu::Texture2D>> textures_;  // guarded by mutex_
};

// The process's one pool, at `size`. The first call's device makes the textures for the rest of the process
// (they are CPU memory, usable with any device).
std::shared_ptr<GpuTexturePool> recording_texture_pool(const std::shared_ptr<os::gpu::Device>& device, PixelSize size);

}  // namespace pv::capture
