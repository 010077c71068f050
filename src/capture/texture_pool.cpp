#include "capture/texture_pool.h"

namespace pv::capture {

Result<std::shared_ptr<os::gpu::Texture2D>> GpuTexturePool::acquire() {
  std::lock_guard lock(mutex_);
  for (const auto& texture : textures_) {
    if (texture.use_count() == 1) return texture;
  }
  if (textures_.size() >= kMaxPooledTextures) return std::shared_ptr<os::gpu::Texture2D>();
  PV_TRY(os::gpu::TexturePtr texture, device_->create_texture_2d(os::gpu::TextureDesc{size_.width, size_.height}));
  textures_.push_back(texture);
  return texture;
}

void GpuTexturePool::resize(PixelSize size) {
  std::lock_guard lock(mutex_);
  if (size == size_) return;
  textures_.clear();
  size_ = size;
}

PixelSize GpuTexturePool::size() const {
  std::lock_guard lock(mutex_);
  return size_;
}

size_t GpuTexturePool::count() const {
  std::lock_guard lock(mutex_);
  return textures_.size();
}

std::shared_ptr<GpuTexturePool> recording_texture_pool(const std::shared_ptr<os::gpu::Device>& device, PixelSize size) {
  static std::mutex made_mutex;
  static std::shared_ptr<GpuTexturePool> pool;
  std::lock_guard lock(made_mutex);
  if (!pool) pool = std::make_shared<GpuTexturePool>(device, size);
  pool->resize(size);
  return pool;
}

}  // namespace pv::capture
