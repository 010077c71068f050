#pragma once
// Lays a cue's text out in lines with the subtitle font: HarfBuzz shapes the text (glyph substitutions and
// kerning), ICU's line breaker gives the break opportunities (between Chinese characters, at spaces in Latin
// text) and the hard breaks. Lines are at most the maximum width, each centred within it.

#include <cstdint>
#include <string_view>
#include <vector>

#include "export/overlays/subtitle_font.h"

namespace pv::export_overlays {

// One glyph of the layout: its bitmap's top-left corner, and the bitmap's size at the font's current size
// (0 x 0 for a glyph without ink, such as a space).
struct LaidGlyph {
  uint32_t glyph_id = 0;
  float x = 0;
  float y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

struct LaidLine {
  std::vector<LaidGlyph> glyphs;  // in visual order; control characters have no glyph
};

// Lines from the top: line i's top lies at i x the face's line height x `line_height_factor`; glyphs are
// placed from `origin_x`. A unit between two break opportunities that alone is wider than `max_width` is
// broken between characters. Uses the font at its current size.
std::vector<LaidLine> layout_subtitle_text(SubtitleFont& font, std::string_view text, float origin_x, float max_width,
                                           float line_height_factor);

}  // namespace pv::export_overlays
