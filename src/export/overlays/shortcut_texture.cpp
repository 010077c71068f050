#include "export/overlays/shortcut_texture.h"

#include <algorithm>
#include <cmath>

#include "export/overlays/ascii_bitmap_font.h"

namespace pv::export_overlays {

using export_rules::RgbaImage;

namespace {

constexpr int32_t box_top = 19;
constexpr int32_t box_rows = 58;
constexpr int32_t box_max_width = 504;
constexpr int32_t box_padding = 52;  // 26 pixels of box on either side of the text
constexpr int32_t box_corner = 18;
constexpr int32_t rim = 2;
constexpr int32_t text_centre_row = 48;

void paint_box(RgbaImage& image, int32_t left, int32_t width) {
  for (int32_t y = 0; y < box_rows; ++y) {
    const int32_t dy = std::max({box_corner - y, y - (box_rows - box_corner), 0});
    for (int32_t x = 0; x < width; ++x) {
      const int32_t dx = std::max({box_corner - x, x - (width - box_corner), 0});
      if (std::sqrt(static_cast<double>(dx * dx + dy * dy)) > box_corner) continue;
      const bool on_rim = x < rim || x >= width - rim || y < rim || y >= box_rows - rim;
      image.set_pixel(left + x, box_top + y, on_rim ? shortcut_rim_colour : shortcut_fill_colour);
    }
  }
}

}  // namespace

RgbaImage render_shortcut_texture(std::string_view label) {
  RgbaImage image = RgbaImage::transparent(shortcut_texture_width, shortcut_texture_height);
  std::string text;
  for (char c : label) {
    if (static_cast<unsigned char>(c) < 0x80 && text.size() < shortcut_label_max_chars) text += c;
  }
  const auto n = static_cast<int32_t>(text.size());
  if (n == 0) return image;
  const int32_t g = n < 17 ? 3 : 2;
  const int32_t advance = 9 * g;
  const int32_t text_width = std::max(0, n * advance - g);
  const int32_t box_width = std::min(text_width + box_padding, box_max_width);
  paint_box(image, (shortcut_texture_width - box_width) / 2, box_width);

  const int32_t tx = (shortcut_texture_width - text_width) / 2;
  const int32_t ty = text_centre_row - 4 * g;
  for (int32_t i = 0; i < n; ++i) {
    const AsciiGlyph& glyph = ascii_bitmap_font[static_cast<unsigned char>(text[static_cast<size_t>(i)])];
    for (int32_t r = 0; r < 8; ++r) {
      for (int32_t b = 0; b < 8; ++b) {
        if (((glyph[static_cast<size_t>(r)] >> b) & 1) == 0) continue;
        for (int32_t py = 0; py < g; ++py) {
          for (int32_t px = 0; px < g; ++px) {
            image.set_pixel(tx + i * advance + b * g + px, ty + r * g + py, shortcut_text_colour);
          }
        }
      }
    }
  }
  return image;
}

const RgbaImage* ShortcutOverlay::update(std::optional<std::string_view> label) {
  if (!label || last_label_ == *label) return nullptr;
  image_ = render_shortcut_texture(*label);
  last_label_ = std::string(*label);
  ++renders_;
  return &image_;
}

}  // namespace pv::export_overlays
