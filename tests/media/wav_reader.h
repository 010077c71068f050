#pragma once
// Reads back the WAV files the capture writes (float or 16-bit samples), for checks in tests.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace pv::testing {

struct WavContents {
  uint16_t format_tag = 0;  // the subformat's tag for an extensible format
  uint16_t channels = 0;
  uint32_t sample_rate = 0;
  uint16_t block_align = 0;
  uint32_t riff_size = 0, data_size = 0;
  size_t header_size = 0, file_size = 0;
  std::vector<float> first_channel;  // samples of channel 0, as floats in -1..1

  // The same file's last seconds only (sources may start with silence while their first data is on its way).
  WavContents tail(double secs) const {
    WavContents t = *this;
    size_t keep = std::min(first_channel.size(), size_t(secs * sample_rate));
    t.first_channel.assign(first_channel.end() - static_cast<std::ptrdiff_t>(keep), first_channel.end());
    return t;
  }
  double seconds() const { return sample_rate ? double(first_channel.size()) / sample_rate : 0; }
  double rms() const {
    double sum = 0;
    for (float s : first_channel) sum += double(s) * s;
    return first_channel.empty() ? 0 : std::sqrt(sum / first_channel.size());
  }
  // The tone's frequency from the rate of upward zero crossings.
  double frequency() const {
    size_t crossings = 0;
    for (size_t i = 1; i < first_channel.size(); ++i)
      if (first_channel[i - 1] < 0 && first_channel[i] >= 0) ++crossings;
    return seconds() > 0 ? crossings / seconds() : 0;
  }
};

inline std::optional<WavContents> read_wav(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), {}};
  auto u16 = [&](size_t at) { return uint16_t(b[at] | b[at + 1] << 8); };
  auto u32 = [&](size_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
  if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 12, "fmt ", 4) != 0)
    return std::nullopt;
  WavContents w;
  w.file_size = b.size();
  w.riff_size = u32(4);
  uint32_t n = u32(16);
  w.format_tag = u16(20);
  if (w.format_tag == 0xFFFE) w.format_tag = u16(20 + 24);
  w.channels = u16(22);
  w.sample_rate = u32(24);
  w.block_align = u16(32);
  uint16_t bits = u16(34);
  size_t data_at = 20 + n + n % 2;
  if (std::memcmp(b.data() + data_at, "data", 4) != 0) return std::nullopt;
  w.data_size = u32(data_at + 4);
  w.header_size = data_at + 8;
  for (size_t at = w.header_size; at + w.block_align <= b.size(); at += w.block_align) {
    if (w.format_tag == 3 && bits == 32) {
      float f;
      std::memcpy(&f, b.data() + at, 4);
      w.first_channel.push_back(f);
    } else if (w.format_tag == 1 && bits == 16) {
      w.first_channel.push_back(int16_t(u16(at)) / 32768.0f);
    }
  }
  return w;
}

}  // namespace pv::testing
