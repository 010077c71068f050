#include "common/wav_header.h"

#include <cstring>

namespace pv {
namespace {

void put_u16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}

void put_u32(uint8_t* at, uint32_t v) {
  put_u16(at, static_cast<uint16_t>(v));
  put_u16(at + 2, static_cast<uint16_t>(v >> 16));
}

}  // namespace

std::array<uint8_t, 16> pcm_wav_format(uint16_t channels, uint32_t sample_rate, uint16_t bits_per_sample) {
  const auto block_align = static_cast<uint16_t>(channels * bits_per_sample / 8);
  std::array<uint8_t, 16> f{};
  put_u16(f.data(), 1);
  put_u16(f.data() + 2, channels);
  put_u32(f.data() + 4, sample_rate);
  put_u32(f.data() + 8, sample_rate * block_align);
  put_u16(f.data() + 12, block_align);
  put_u16(f.data() + 14, bits_per_sample);
  return f;
}

std::vector<uint8_t> wav_header(std::span<const uint8_t> format_bytes, uint32_t riff_size, uint32_t data_size) {
  const size_t n = format_bytes.size();
  const size_t pad = n % 2;
  std::vector<uint8_t> h(28 + n + pad, 0);
  auto put_tag = [&](size_t at, const char* tag) { std::memcpy(h.data() + at, tag, 4); };
  put_tag(0, "RIFF");
  put_u32(h.data() + 4, riff_size);
  put_tag(8, "WAVE");
  put_tag(12, "fmt ");
  put_u32(h.data() + 16, static_cast<uint32_t>(n));
  if (n) std::memcpy(h.data() + 20, format_bytes.data(), n);
  put_tag(20 + n + pad, "data");
  put_u32(h.data() + 24 + n + pad, data_size);
  return h;
}

std::vector<uint8_t> complete_wav_header(std::span<const uint8_t> format_bytes, uint32_t data_size) {
  const size_t header_size = 28 + format_bytes.size() + format_bytes.size() % 2;
  return wav_header(format_bytes, static_cast<uint32_t>(header_size - 8) + data_size, data_size);
}

}  // namespace pv
