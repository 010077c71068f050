#include "windows/bmp_image.h"

#include <cstring>

namespace pv::windows {

namespace {

void put16(std::string& out, size_t at, uint16_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

std::string encode_bmp(uint32_t width, uint32_t height, const std::vector<uint8_t>& bgra) {
  constexpr size_t header = 14 + 40;
  const size_t pixels = static_cast<size_t>(width) * height * 4;
  std::string out(header + pixels, '\0');
  out[0] = 'B';
  out[1] = 'M';
  put32(out, 2, static_cast<uint32_t>(out.size()));
  put32(out, 10, header);
  put32(out, 14, 40);
  put32(out, 18, width);
  put32(out, 22, static_cast<uint32_t>(-static_cast<int32_t>(height)));  // negative: top row first
  put16(out, 26, 1);
  put16(out, 28, 32);
  put32(out, 34, static_cast<uint32_t>(pixels));
  put32(out, 38, 2835);  // 72 dpi
  put32(out, 42, 2835);
  const size_t n = std::min(pixels, bgra.size());
  std::memcpy(out.data() + header, bgra.data(), n);
  for (size_t i = header + 3; i < out.size(); i += 4) out[i] = static_cast<char>(0xFF);
  return out;
}

}  // namespace pv::windows
