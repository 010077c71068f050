#include "export/overlays/glyph_blend.h"

#include <algorithm>
#include <cmath>

namespace pv::export_overlays {

using export_rules::Rgba;
using export_rules::RgbaImage;

namespace {

uint8_t to_byte(float value) { return static_cast<uint8_t>(std::clamp(std::round(value), 0.0f, 255.0f)); }

}  // namespace

Rgba blend_pixel(Rgba target, Rgba colour, uint8_t c) {
  const float o = (static_cast<float>(colour[3]) / 255.0f) * (static_cast<float>(c) / 255.0f);
  const float d = static_cast<float>(target[3]) / 255.0f;
  const float a = (1.0f - o) * d + o;
  if (a <= blend_alpha_floor) return target;
  Rgba out{};
  for (int channel = 0; channel < 3; ++channel) {
    const float under = static_cast<float>(target[channel]) / 255.0f;
    const float over = static_cast<float>(colour[channel]) / 255.0f;
    out[channel] = to_byte((under * d * (1.0f - o) + o * over) / a * 255.0f);
  }
  out[3] = to_byte(a * 255.0f);
  return out;
}

void blend_glyph(RgbaImage& image, int32_t x, int32_t y, uint32_t width, uint32_t height,
                 std::span<const uint8_t> coverage, Rgba colour) {
  if (coverage.size() < static_cast<size_t>(width) * height) return;
  // Only the rows and columns that land inside the image are visited.
  const int64_t row_begin = std::max<int64_t>(0, -static_cast<int64_t>(y));
  const int64_t row_end = std::min<int64_t>(height, static_cast<int64_t>(image.height) - y);
  const int64_t col_begin = std::max<int64_t>(0, -static_cast<int64_t>(x));
  const int64_t col_end = std::min<int64_t>(width, static_cast<int64_t>(image.width) - x);
  for (int64_t row = row_begin; row < row_end; ++row) {
    const uint8_t* line = coverage.data() + row * width;
    for (int64_t col = col_begin; col < col_end; ++col) {
      const uint8_t c = line[col];
      if (c == 0) continue;
      const auto tx = static_cast<int32_t>(x + col);
      const auto ty = static_cast<int32_t>(y + row);
      image.set_pixel(tx, ty, blend_pixel(image.pixel(tx, ty), colour, c));
    }
  }
}

}  // namespace pv::export_overlays
