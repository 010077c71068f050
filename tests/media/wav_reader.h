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

  double seconds() const { return sample_rate ? double(first_channel.size()) / sample_rate : 0; }
  // The amplitude of the sine at hz over samples [begin, end): one bin of a Fourier sum at exactly that
  // frequency. Other tones in the mix (another test may play into the same sink) add almost nothing to it.
  double tone_amplitude(double hz, size_t begin, size_t end) const {
    end = std::min(end, first_channel.size());
    if (begin >= end || sample_rate == 0) return 0;
    const double step = 2 * M_PI * hz / sample_rate;
    double re = 0, im = 0;
    for (size_t i = begin; i < end; ++i) {
      const double phase = step * static_cast<double>(i - begin);
      re += first_channel[i] * std::cos(phase);
      im -= first_channel[i] * std::sin(phase);
    }
    return 2 * std::hypot(re, im) / static_cast<double>(end - begin);
  }

  // The tone's level over [begin, end): the mean of its amplitude in blocks of tone_block_seconds, so that a
  // tone whose pitch moves a little (a capture that keeps to the system clock by slipping samples) still
  // counts at its full level.
  double tone_level(double hz, size_t begin, size_t end) const {
    const size_t block = static_cast<size_t>(tone_block_seconds * sample_rate);
    end = std::min(end, first_channel.size());
    if (block == 0 || begin + block > end) return tone_amplitude(hz, begin, end);
    double sum = 0;
    size_t blocks = 0;
    for (size_t at = begin; at + block <= end; at += block, ++blocks) sum += tone_amplitude(hz, at, at + block);
    return sum / static_cast<double>(blocks);
  }

  // Where a tone at hz sounds, found from the samples: from the first to the last block of tone_block_seconds
  // that carries it at no less than the given share of the expected amplitude. The two edge blocks, which the
  // tone may fill only in part, are left out. Everything between counts, silence included.
  struct Span {
    size_t begin = 0, end = 0;  // samples
    double seconds = 0;
    double end_gap_seconds = 0;  // from the span's end to the file's end
  };
  static constexpr double tone_block_seconds = 0.05;
  std::optional<Span> tone_span(double hz, double expected_amplitude, double share = 0.2) const {
    const size_t block = static_cast<size_t>(tone_block_seconds * sample_rate);
    if (block == 0) return std::nullopt;
    std::optional<size_t> first, last;
    for (size_t at = 0; at + block <= first_channel.size(); at += block) {
      if (tone_amplitude(hz, at, at + block) < share * expected_amplitude) continue;
      if (!first) first = at;
      last = at;
    }
    if (!first || *last <= *first + block) return std::nullopt;
    Span span;
    span.begin = *first + block;
    span.end = *last;
    span.seconds = double(span.end - span.begin) / sample_rate;
    span.end_gap_seconds = double(first_channel.size() - span.end) / sample_rate;
    return span;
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
