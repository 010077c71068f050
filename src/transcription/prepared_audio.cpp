#include "transcription/prepared_audio.h"

#include <cstring>
#include <fstream>
#include <optional>

namespace pv::transcription {

namespace fs = std::filesystem;

fs::path prepared_audio_path(const fs::path& folder, int64_t unix_ns) {
  return folder / (".transcription-" + std::to_string(unix_ns < 0 ? 0 : unix_ns) + ".wav");
}

std::vector<std::string> prepare_audio_arguments(const fs::path& audio, const fs::path& prepared) {
  return {"-y", "-i", audio.string(), "-vn", "-ar", "16000", "-ac", "1", "-c:a", "pcm_s16le", prepared.string()};
}

namespace {

uint16_t u16_at(std::span<const std::byte> b, size_t at) {
  return static_cast<uint16_t>(std::to_integer<uint16_t>(b[at]) | (std::to_integer<uint16_t>(b[at + 1]) << 8));
}
uint32_t u32_at(std::span<const std::byte> b, size_t at) {
  return static_cast<uint32_t>(u16_at(b, at)) | (static_cast<uint32_t>(u16_at(b, at + 2)) << 16);
}
bool tag_at(std::span<const std::byte> b, size_t at, const char* tag) {
  return b.size() >= at + 4 && std::memcmp(b.data() + at, tag, 4) == 0;
}

}  // namespace

Result<WavFile> parse_wav(std::span<const std::byte> bytes) {
  if (!tag_at(bytes, 0, "RIFF") || !tag_at(bytes, 8, "WAVE")) return Error("not a RIFF WAVE file");
  std::optional<WavFormat> format;
  size_t at = 12;
  // Chunks: 4-byte id, 4-byte length, the body, a pad byte after a body of odd length.
  while (at + 8 <= bytes.size()) {
    const uint32_t length = u32_at(bytes, at + 4);
    const size_t body = at + 8;
    const size_t available = bytes.size() - body;
    if (tag_at(bytes, at, "fmt ")) {
      if (length < 16 || available < 16) return Error("the fmt chunk is too short");
      format = WavFormat{u16_at(bytes, body + 2), u32_at(bytes, body + 4), u16_at(bytes, body + 14)};
    } else if (tag_at(bytes, at, "data")) {
      if (!format) return Error("the data chunk comes before the fmt chunk");
      const size_t size = std::min<size_t>(length, available);
      WavFile file{*format, {}};
      file.data.assign(bytes.begin() + static_cast<ptrdiff_t>(body),
                       bytes.begin() + static_cast<ptrdiff_t>(body + size));
      return file;
    }
    const size_t next = body + static_cast<size_t>(length) + (length & 1u);
    if (next <= at) break;
    at = next;
  }
  return Error(format ? "no data chunk" : "no fmt chunk");
}

Result<WavFile> read_wav_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error("cannot open " + path.string());
  std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Error("cannot read " + path.string());
  return parse_wav(std::as_bytes(std::span(raw)));
}

Result<std::vector<float>> decode_prepared_samples(std::span<const std::byte> data) {
  if (data.size() % 2 != 0) return Error("the last sample is cut off");
  std::vector<float> samples(data.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = sample_to_float(static_cast<int16_t>(u16_at(data, 2 * i)));
  }
  return samples;
}

}  // namespace pv::transcription
