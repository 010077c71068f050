#pragma once
// RIFF/WAVE files written as the samples arrive: the header goes out first with both sizes 0 and is patched
// when the capture ends, so a file cut short by a crash still has its format and its samples.
//
// A WavWriter is owned and used by one capture thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "common/error.h"

namespace pv::audio_capture {

// Silence is written from one constant block of zeros, in pieces of at most this many bytes, so that a long
// hole costs no allocation.
inline constexpr size_t zero_fill_chunk_bytes = 8192;

// The fmt chunk's size for a mix format: 16 for plain PCM without extension, else 18 + its extension size.
uint32_t wav_format_size(uint16_t format_tag, uint16_t extension_size);

// Calls write with zeros, count bytes in all, in pieces of at most zero_fill_chunk_bytes.
Status write_zero_bytes(uint64_t count, const std::function<Status(std::span<const uint8_t>)>& write);

class WavWriter {
public:
  // Creates (or truncates) the file and writes the header of the given format bytes with both sizes 0
  // (common/wav_header.h).
  static Result<WavWriter> create(const std::filesystem::path& path, std::span<const uint8_t> format_bytes);
  WavWriter(WavWriter&&) noexcept;
  WavWriter& operator=(WavWriter&&) noexcept;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter();

  // Appends sample bytes in one write.
  Status write_samples(std::span<const uint8_t> bytes);
  // Appends count zero bytes.
  Status write_silence(uint64_t count);

  uint64_t data_bytes() const { return data_bytes_; }
  uint64_t data_size_position() const { return data_size_position_; }
  bool is_open() const { return fd_ >= 0; }

  // Patches the RIFF size (file length - 8) and the data size, then closes the file, also when a step failed;
  // the first failure is the result. Sizes past 4 GiB are stored as 0xFFFFFFFF (the fields are 32-bit), which
  // readers take as "up to the end of the file".
  friend Status finalize_wav_header(WavWriter& writer);

private:
  WavWriter(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  Status write_all(std::span<const uint8_t> bytes);
  int fd_ = -1;
  std::filesystem::path path_;
  uint64_t data_size_position_ = 0;
  uint64_t data_bytes_ = 0;
};

Status finalize_wav_header(WavWriter& writer);

}  // namespace pv::audio_capture
