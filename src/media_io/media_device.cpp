#include "media_io/media_device.h"

#include <spdlog/spdlog.h>

#include <mutex>

namespace pv::media_io {

void ensure_media_foundation() {
  static std::once_flag once;
  std::call_once(once, [] {
    Status started = os::media::startup(os::media::media_version, 0);
    if (started) {
      spdlog::info("H.264 encoder ready (libx264)");
    } else {
      spdlog::error("The media libraries could not start: {}", started.error().to_string());
    }
  });
}

Result<D3d11Device> create_d3d11_device(const std::optional<os::gpu::Adapter>& adapter) {
  ensure_media_foundation();
  const auto driver = adapter ? os::gpu::DriverType::unknown : os::gpu::DriverType::hardware;
  PV_TRY(os::gpu::DeviceAndContext made,
         os::gpu::create_device(adapter ? &*adapter : nullptr, driver,
                                os::gpu::create_bgra_support | os::gpu::create_video_support));
  if (!made.device) return Error("Failed to create the GPU device");
  if (!made.context) return Error("Failed to get the GPU device's context");
  made.device->set_multithread_protected(true);
  PV_TRY(os::media::DeviceManager::Created manager, os::media::DeviceManager::create());
  if (!manager.manager) return Error("Failed to create the media device manager");
  PV_TRY_STATUS(manager.manager->reset_device(made.device, manager.reset_token));
  return D3d11Device{std::move(made.device), made.context, std::move(manager.manager), manager.reset_token};
}

std::string strip_verbatim_prefix(std::string_view path) {
  constexpr std::string_view unc_prefix = "\\\\?\\UNC\\";
  constexpr std::string_view verbatim_prefix = "\\\\?\\";
  if (path.starts_with(unc_prefix)) return "\\\\" + std::string(path.substr(unc_prefix.size()));
  if (path.starts_with(verbatim_prefix)) return std::string(path.substr(verbatim_prefix.size()));
  return std::string(path);
}

std::filesystem::path strip_verbatim_prefix(const std::filesystem::path& path) {
  // Path bytes are kept as they are: on this platform a file name need not be valid text, and replacing its
  // invalid bytes would name a different file.
  return std::filesystem::path(strip_verbatim_prefix(std::string_view(path.native())));
}

}  // namespace pv::media_io
