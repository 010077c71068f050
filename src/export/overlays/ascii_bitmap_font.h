#pragma once
// An 8 x 8 monochrome bitmap font of the 128 ASCII codes: 8 rows top to bottom per glyph, the least
// significant bit of a row its leftmost pixel. Controls and DEL are empty.

#include <array>
#include <cstdint>

namespace pv::export_overlays {

using AsciiGlyph = std::array<uint8_t, 8>;

extern const std::array<AsciiGlyph, 128> ascii_bitmap_font;

}  // namespace pv::export_overlays
