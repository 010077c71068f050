#pragma once
// Reads the frames of a recorded video (the screen recording, the camera recording) as BGRA textures, one by
// one from the start. A .mov file is read through a sibling .mp4 link (or copy) that the decoder makes and
// removes again.
//
// Threads: one thread (the export's render thread) uses a decoder; its textures live on the device of the
// device manager it was opened with.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "common/error.h"
#include "os/gpu/gpu.h"
#include "os/media/media.h"
#include "os/media/source_reader.h"

namespace pv::media_io {

struct DecodedFrame {
  os::gpu::TexturePtr texture;
  int64_t timestamp = 0;  // 100-ns units
  uint32_t subresource_index = 0;
};

class MfDecoder {
public:
  static Result<MfDecoder> open(const std::filesystem::path& path,
                                const std::shared_ptr<os::media::DeviceManager>& device_manager);
  MfDecoder(MfDecoder&&) noexcept;
  MfDecoder& operator=(MfDecoder&&) noexcept;
  ~MfDecoder();

  // The next frame; nullopt at the end of the stream.
  Result<std::optional<DecodedFrame>> read_frame();

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  const std::optional<std::filesystem::path>& temporary_file() const { return temporary_file_; }

private:
  MfDecoder() = default;
  void remove_decoder_temp_file();
  std::optional<std::filesystem::path> temporary_file_;
  std::unique_ptr<os::media::SourceReader> reader_;
  uint32_t width_ = 0, height_ = 0;
};

// The path a .mov file is opened through ("a.MOV" -> "a.mp4"); nullopt for every other extension.
std::optional<std::filesystem::path> mov_sibling(const std::filesystem::path& path);

}  // namespace pv::media_io
