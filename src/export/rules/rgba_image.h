#pragma once
// An 8-bit RGBA image, rows top to bottom, straight (not premultiplied) alpha.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pv::export_rules {

struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // width x height x 4 bytes

  static RgbaImage transparent(uint32_t width, uint32_t height) {
    return {width, height, std::vector<uint8_t>(std::size_t{width} * height * 4, 0)};
  }
  uint8_t* at(uint32_t x, uint32_t y) { return pixels.data() + (std::size_t{y} * width + x) * 4; }
  const uint8_t* at(uint32_t x, uint32_t y) const { return pixels.data() + (std::size_t{y} * width + x) * 4; }
  bool operator==(const RgbaImage&) const = default;
};

}  // namespace pv::export_rules
