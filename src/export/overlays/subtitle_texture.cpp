#include "export/overlays/subtitle_texture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "export/overlays/glyph_blend.h"
#include "export/overlays/subtitle_layout.h"

namespace pv::export_overlays {

using export_rules::Rgba;
using export_rules::RgbaImage;

namespace {

bool wholly_outside(const LaidGlyph& g, int32_t width, int32_t height) {
  return g.x + static_cast<float>(g.width) <= 0 || g.x >= static_cast<float>(width) ||
         g.y + static_cast<float>(g.height) <= 0 || g.y >= static_cast<float>(height);
}

// Moves the kept lines so the block is centred on the style's position but stays inside the image.
void place_block(std::vector<LaidLine>& lines, float centre_y, int32_t height) {
  float top = std::numeric_limits<float>::max();
  float bottom = std::numeric_limits<float>::lowest();
  for (const LaidLine& line : lines) {
    for (const LaidGlyph& g : line.glyphs) {
      if (g.height == 0) continue;  // no ink: a space takes no height
      top = std::min(top, g.y);
      bottom = std::max(bottom, g.y + static_cast<float>(g.height));
    }
  }
  if (top > bottom) return;
  const float shift = subtitle_block_top(bottom - top, centre_y, height) - top;
  for (LaidLine& line : lines) {
    for (LaidGlyph& g : line.glyphs) g.y += shift;
  }
}

// Widens (or narrows) each line by the letter spacing, keeping it centred.
void space_letters(std::vector<LaidLine>& lines, float spacing, float max_width) {
  for (LaidLine& line : lines) {
    const size_t count = line.glyphs.size();
    if (count == 0) continue;
    float right = std::numeric_limits<float>::lowest();
    for (const LaidGlyph& g : line.glyphs) right = std::max(right, g.x + static_cast<float>(g.width));
    const float step = fitted_letter_spacing(spacing, max_width, right - line.glyphs.front().x, count);
    const float recentre = static_cast<float>(count - 1) * step / 2.0f;
    for (size_t k = 0; k < count; ++k) line.glyphs[k].x += static_cast<float>(k) * step - recentre;
  }
}

void paint_box(RgbaImage& image, const std::vector<LaidGlyph>& glyphs, const SubtitleMetrics& m) {
  float left = std::numeric_limits<float>::max();
  float right = std::numeric_limits<float>::lowest();
  float top = std::numeric_limits<float>::max();
  float bottom = std::numeric_limits<float>::lowest();
  for (const LaidGlyph& g : glyphs) {
    left = std::min(left, g.x);
    right = std::max(right, g.x + static_cast<float>(g.width));
    top = std::min(top, g.y);
    bottom = std::max(bottom, g.y + static_cast<float>(g.height));
  }
  if (glyphs.empty()) return;
  const auto clip = [](double value, int32_t limit) {
    return static_cast<int32_t>(std::clamp(value, 0.0, static_cast<double>(limit)));
  };
  const int32_t x0 = clip(std::floor(left - m.box_margin_x), image.width);
  const int32_t x1 = clip(std::ceil(right + m.box_margin_x), image.width);
  const int32_t y0 = clip(std::floor(top - m.box_margin_y), image.height);
  const int32_t y1 = clip(std::ceil(bottom + m.box_margin_y), image.height);
  const int32_t bw = x1 - x0;
  const int32_t bh = y1 - y0;
  if (bw <= 0 || bh <= 0) return;
  const float r = m.box_radius;
  for (int32_t j = 0; j < bh; ++j) {
    const float dy = std::max({r - static_cast<float>(j), static_cast<float>(j) + r - static_cast<float>(bh), 0.0f});
    for (int32_t i = 0; i < bw; ++i) {
      const float dx = std::max({r - static_cast<float>(i), static_cast<float>(i) + r - static_cast<float>(bw), 0.0f});
      if (std::sqrt(dx * dx + dy * dy) > r) continue;
      image.set_pixel(x0 + i, y0 + j, blend_pixel(image.pixel(x0 + i, y0 + j), subtitle_box_colour, 255));
    }
  }
}

// The coverage bitmap of one glyph at the font's size, rows packed (width bytes each).
struct Coverage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> bytes;
};

Coverage rasterise(SubtitleFont& font, uint32_t glyph_id) {
  Coverage out;
  FT_Face face = font.face();
  if (FT_Load_Glyph(face, glyph_id, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return out;
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return out;
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  out.width = bitmap.width;
  out.height = bitmap.rows;
  out.bytes.resize(static_cast<size_t>(out.width) * out.height);
  for (uint32_t row = 0; row < out.height; ++row) {
    const unsigned char* src = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
    std::copy(src, src + out.width, out.bytes.begin() + static_cast<ptrdiff_t>(row) * out.width);
  }
  return out;
}

}  // namespace

RgbaImage render_subtitle_texture(SubtitleFont& font, int32_t width, int32_t height, const SubtitleFrame& frame) {
  RgbaImage image = RgbaImage::transparent(width, height);
  const SubtitleMetrics m = subtitle_metrics(frame.style, width, height);
  font.set_pixel_size(m.font_px);
  const float origin_x = (static_cast<float>(width) - m.max_line_width) / 2.0f;
  std::vector<LaidLine> lines =
      layout_subtitle_text(font, frame.text, origin_x, m.max_line_width, m.line_height_factor);
  if (lines.size() > m.lines) lines.resize(m.lines);
  place_block(lines, m.centre_y, height);
  space_letters(lines, m.letter_spacing, m.max_line_width);

  std::vector<LaidGlyph> placed;
  for (const LaidLine& line : lines) {
    for (const LaidGlyph& g : line.glyphs) {
      if (g.width > 0 && g.height > 0 && !wholly_outside(g, width, height)) placed.push_back(g);
    }
  }
  const records::SubtitlePreset preset = frame.style.preset;
  if (preset == records::SubtitlePreset::boxed) paint_box(image, placed, m);

  const Rgba fill = parse_subtitle_colour(frame.style.color);
  const int32_t o = m.outline_radius;
  for (const LaidGlyph& g : placed) {
    const Coverage c = rasterise(font, g.glyph_id);
    if (c.bytes.empty()) continue;
    const auto x = static_cast<int32_t>(std::lround(g.x));
    const auto y = static_cast<int32_t>(std::lround(g.y));
    const auto draw = [&](int32_t at_x, int32_t at_y, Rgba colour) {
      blend_glyph(image, at_x, at_y, c.width, c.height, c.bytes, colour);
    };
    if (preset == records::SubtitlePreset::clean) {
      draw(x + subtitle_shadow_dx, y + subtitle_shadow_dy, subtitle_shadow_colour);
    } else if (preset == records::SubtitlePreset::outline) {
      for (int32_t dy = -o; dy <= o; ++dy) {
        for (int32_t dx = -o; dx <= o; ++dx) {
          if (dx * dx + dy * dy <= o * o) draw(x + dx, y + dy, subtitle_outline_colour);
        }
      }
    }
    for (int32_t ox = -m.bold_reach; ox <= m.bold_reach; ++ox) draw(x + ox, y, fill);
  }
  return image;
}

SubtitleOverlay::SubtitleOverlay(std::unique_ptr<SubtitleFont> font, int32_t width, int32_t height)
    : font_(std::move(font)), width_(width), height_(height) {}

const RgbaImage* SubtitleOverlay::update(const std::optional<SubtitleFrame>& frame) {
  if (!font_ || !frame) return nullptr;
  std::string key = subtitle_cache_key(*frame);
  if (last_key_ == key) return nullptr;
  image_ = render_subtitle_texture(*font_, width_, height_, *frame);
  last_key_ = std::move(key);
  ++renders_;
  return &image_;
}

}  // namespace pv::export_overlays
