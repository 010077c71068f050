#include "os/media/media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <random>

namespace pv::os::media {

Status startup(uint32_t version, uint32_t) {
  if (version != media_version) return Error("unsupported media layer version " + std::to_string(version));
  // The libraries' own messages would reach standard error; failures reach callers as error values instead.
  av_log_set_level(AV_LOG_QUIET);
  if (!avcodec_find_encoder_by_name("libx264")) return Error("the H.264 encoder (libx264) is not available");
  if (!avcodec_find_decoder(AV_CODEC_ID_H264)) return Error("the H.264 decoder is not available");
  return ok();
}

Result<DeviceManager::Created> DeviceManager::create() {
  static std::mutex mutex;
  static std::mt19937 tokens{std::random_device{}()};
  uint32_t token;
  {
    std::lock_guard lock(mutex);
    token = static_cast<uint32_t>(tokens());
  }
  return Created{std::shared_ptr<DeviceManager>(new DeviceManager(token)), token};
}

Status DeviceManager::reset_device(std::shared_ptr<gpu::Device> device, uint32_t reset_token) {
  if (reset_token != token_) return Error("the reset token does not belong to this device manager");
  if (!device) return Error("no device to reset to");
  std::lock_guard lock(mutex_);
  device_ = std::move(device);
  return ok();
}

std::shared_ptr<gpu::Device> DeviceManager::device() const {
  std::lock_guard lock(mutex_);
  return device_;
}

uint32_t SurfaceBuffer::contiguous_length() const {
  const auto& d = texture_->desc();
  return d.width * gpu::bytes_per_pixel * d.height;
}

Result<std::shared_ptr<SurfaceBuffer>> create_surface_buffer(const gpu::TexturePtr& texture, uint32_t subresource,
                                                             bool bottom_up) {
  if (!texture) return Error("no texture given");
  if (bottom_up) return Error("bottom-up surfaces are not supported");
  if (texture->desc().format != gpu::Format::b8g8r8a8_unorm) return Error("the texture is not BGRA");
  if (subresource >= texture->desc().array_size) return Error("the texture has no such subresource");
  return std::make_shared<SurfaceBuffer>(texture, subresource);
}

bool is_no_samples_processed(const Error& error) { return error.is(ErrorKind::no_frames); }

}  // namespace pv::os::media
