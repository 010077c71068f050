#pragma once
// An 8-bit RGBA image with straight (not premultiplied) alpha, rows top to bottom, 4 bytes per pixel.
// The overlay painters draw into it on the CPU; the renderer uploads it as a texture.

#include <array>
#include <cstdint>
#include <vector>

namespace pv::export_overlays {

using Rgba = std::array<uint8_t, 4>;

struct RgbaImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4 bytes

  // A fully transparent image.
  static RgbaImage transparent(int32_t width, int32_t height) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    return image;
  }

  // Callers stay inside the image.
  Rgba at(int32_t x, int32_t y) const {
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  void set(int32_t x, int32_t y, Rgba colour) {
    uint8_t* p = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    p[0] = colour[0];
    p[1] = colour[1];
    p[2] = colour[2];
    p[3] = colour[3];
  }
  bool operator==(const RgbaImage&) const = default;
};

}  // namespace pv::export_overlays
