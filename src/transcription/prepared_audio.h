#pragma once
// The recording's audio as the recogniser takes it: the encoder tool's command line that converts any
// recording into a 16 kHz mono 16-bit WAV file beside it, the name of that temporary file, and a WAV reader
// that walks the file's chunks (the tool writes a LIST chunk before the samples, so no fixed header size
// holds). Pure functions and a value type; any thread.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"

namespace pv::transcription {

inline constexpr uint32_t prepared_sample_rate = 16'000;

// "<folder>/.transcription-<ns>.wav": ns the nanoseconds since 1970 (0 for a clock before 1970).
std::filesystem::path prepared_audio_path(const std::filesystem::path& folder, int64_t unix_ns);

// The encoder tool's arguments after its own name.
std::vector<std::string> prepare_audio_arguments(const std::filesystem::path& audio,
                                                 const std::filesystem::path& prepared);

struct WavFormat {
  uint16_t channels = 0;
  uint32_t sample_rate = 0;
  uint16_t bits_per_sample = 0;
  [[nodiscard]] bool is_prepared() const {
    return channels == 1 && sample_rate == prepared_sample_rate && bits_per_sample == 16;
  }
};

// A WAV file read whole: its format and the bytes of its data chunk.
struct WavFile {
  WavFormat format;
  std::vector<std::byte> data;
};

// Reads the file and walks its chunks to "fmt " and "data". The error is the reader's own description
// ("not a RIFF WAVE file", "no fmt chunk", ...). A data chunk declared longer than the file is cut to what
// is there; decode_prepared_samples reports the torn sample.
Result<WavFile> read_wav_file(const std::filesystem::path& path);
Result<WavFile> parse_wav(std::span<const std::byte> bytes);

// One float per signed 16-bit little-endian sample, value / 32768. Fails on a torn last sample.
Result<std::vector<float>> decode_prepared_samples(std::span<const std::byte> data);

inline float sample_to_float(int16_t sample) { return static_cast<float>(sample) * (1.0f / 32768.0f); }

}  // namespace pv::transcription
