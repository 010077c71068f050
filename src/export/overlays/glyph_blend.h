#pragma once
// Straight-alpha source-over blending of one coverage bitmap into an RGBA image, clipped to the image.

#include <cstdint>
#include <span>

#include "export/rules/rgba_image.h"

namespace pv::export_overlays {

// Below this resulting alpha a pixel is left as it was: dividing by it would only amplify rounding noise.
inline constexpr float blend_alpha_floor = 1.1920929e-7f;

// Draws a glyph bitmap (`coverage`: width * height bytes, row-major, 0..255) with its top-left corner at (x, y)
// in `colour`. Pixels with coverage 0 and pixels outside the image are skipped.
void blend_glyph(export_rules::RgbaImage& image, int32_t x, int32_t y, uint32_t width, uint32_t height,
                 std::span<const uint8_t> coverage, export_rules::Rgba colour);

// One pixel of the blend: the target pixel after drawing `colour` over it with coverage `c`.
export_rules::Rgba blend_pixel(export_rules::Rgba target, export_rules::Rgba colour, uint8_t c);

}  // namespace pv::export_overlays
