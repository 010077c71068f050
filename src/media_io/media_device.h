#pragma once
// The one kind of GPU device that capture, encoding and decoding share: BGRA and video support, protected for
// use from several threads, paired with the device manager through which the media writers and readers reach
// it. Also the process-wide start of the media layer and the verbatim-path rule applied before a path reaches
// the media layer or the project path rules.
//
// Threads: all three functions may run on any thread, also at the same time.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/error.h"
#include "os/gpu/gpu.h"
#include "os/media/media.h"

namespace pv::media_io {

struct D3d11Device {
  std::shared_ptr<os::gpu::Device> device;
  os::gpu::DeviceContext* context = nullptr;  // the device's immediate context, owned by the device
  std::shared_ptr<os::media::DeviceManager> device_manager;
  uint32_t reset_token = 0;
};

// Starts the media layer once per process; later and concurrent calls wait for the first and return. A failing
// start is logged only ("The media libraries could not start: {}"); the media calls after it fail with their
// own errors.
void ensure_media_foundation();

// A device on the default adapter, or on the given one.
Result<D3d11Device> create_d3d11_device(const std::optional<os::gpu::Adapter>& adapter = std::nullopt);

// "\\?\UNC\server\share" -> "\\server\share", "\\?\C:\x" -> "C:\x"; every other path unchanged.
std::string strip_verbatim_prefix(std::string_view path);
std::filesystem::path strip_verbatim_prefix(const std::filesystem::path& path);

}  // namespace pv::media_io
