#pragma once
// An 8-bit RGBA image, rows top to bottom, 4 bytes per pixel, straight (not premultiplied) alpha: the cursor
// atlas and the wallpaper the rules build, the overlays the painters draw on the CPU, the frames the renderer
// reads back; the renderer uploads it as a texture.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pv::export_rules {

using Rgba = std::array<uint8_t, 4>;

struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // width x height x 4 bytes

  // A fully transparent image.
  static RgbaImage transparent(uint32_t width, uint32_t height) {
    return {width, height, std::vector<uint8_t>(std::size_t{width} * height * 4, 0)};
  }
  // Callers stay inside the image.
  uint8_t* at(uint32_t x, uint32_t y) { return pixels.data() + (std::size_t{y} * width + x) * 4; }
  const uint8_t* at(uint32_t x, uint32_t y) const { return pixels.data() + (std::size_t{y} * width + x) * 4; }
  Rgba pixel(uint32_t x, uint32_t y) const {
    const uint8_t* p = at(x, y);
    return {p[0], p[1], p[2], p[3]};
  }
  void set_pixel(uint32_t x, uint32_t y, Rgba colour) {
    uint8_t* p = at(x, y);
    p[0] = colour[0];
    p[1] = colour[1];
    p[2] = colour[2];
    p[3] = colour[3];
  }
  bool operator==(const RgbaImage&) const = default;
};

}  // namespace pv::export_rules
