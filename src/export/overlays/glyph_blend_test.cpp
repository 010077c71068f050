#include "export/overlays/glyph_blend.h"

#include <gtest/gtest.h>

#include <vector>

namespace pv::export_overlays {

using export_rules::Rgba;
using export_rules::RgbaImage;

namespace {

struct BlendCase {
  const char* name;
  Rgba target;
  Rgba colour;
  uint8_t coverage;
  Rgba expected;
};

// Expected values worked out by hand from o = (alpha/255)(c/255), d = target alpha/255, a = (1-o)d + o.
const BlendCase blend_cases[] = {
    // Opaque colour, full coverage, onto transparent: the colour itself.
    {"opaque over empty", {0, 0, 0, 0}, {200, 100, 50, 255}, 255, {200, 100, 50, 255}},
    // o = 170/255 = 0.6667, d = 0: a = o, channels = colour.
    {"shadow over empty", {0, 0, 0, 0}, {0, 0, 0, 170}, 255, {0, 0, 0, 170}},
    // o = 128/255 = 0.50196; d = 1: a = 1; red = 1 * 1 * 0.49804 * 255 = 127.
    {"half coverage of black over white", {255, 255, 255, 255}, {0, 0, 0, 255}, 128, {127, 127, 127, 255}},
    // Half-transparent colour at half coverage: o = (128/255)^2 = 0.25198; 0.74802 * 255 = 190.7 -> 191.
    {"half alpha, half coverage", {255, 255, 255, 255}, {0, 0, 0, 128}, 128, {191, 191, 191, 255}},
    // o = 1 * 0.2 = 51/255; d = 0.5 (128): a = 0.8*0.50196 + 0.2 = 0.60157 -> 153.4 -> 153;
    // red = (1 * 0.50196 * 0.8 + 0.2 * 0) / 0.60157 * 255 = 170.2 -> 170; green = (0.2 * 1) / 0.60157 * 255 = 84.8
    // -> 85.
    {"partial over half transparent", {255, 0, 0, 128}, {0, 255, 0, 255}, 51, {170, 85, 0, 153}},
    // Box colour (alpha 214) over an opaque grey 128: o = 0.83922; red = (0.50196*0.16078 + 0.83922*10/255)/1*255.
    {"box over opaque grey", {128, 128, 128, 255}, {10, 10, 14, 214}, 255, {29, 29, 32, 255}},
};

TEST(BlendGlyph, PixelsMatchTheFormula) {
  for (const BlendCase& c : blend_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(blend_pixel(c.target, c.colour, c.coverage), c.expected);
    RgbaImage image = RgbaImage::transparent(3, 3);
    image.set_pixel(1, 1, c.target);
    const std::vector<uint8_t> coverage{c.coverage};
    blend_glyph(image, 1, 1, 1, 1, coverage, c.colour);
    EXPECT_EQ(image.pixel(1, 1), c.expected);
  }
}

TEST(BlendGlyph, NearlyTransparentResultLeavesThePixel) {
  // Alpha 0 colour over an empty pixel: a = 0, at most the guard, so the target keeps its colour bytes.
  const Rgba target{12, 34, 56, 0};
  EXPECT_EQ(blend_pixel(target, {255, 255, 255, 0}, 255), target);
  // A tiny but real result is written.
  EXPECT_EQ(blend_pixel({0, 0, 0, 0}, {255, 255, 255, 1}, 1)[0], 255);
}

TEST(BlendGlyph, ClipsToTheImageAndSkipsZeroCoverage) {
  RgbaImage image = RgbaImage::transparent(4, 4);
  const std::vector<uint8_t> coverage{255, 0, 255, 255, 255, 255, 255, 255, 255};
  blend_glyph(image, -1, -1, 3, 3, coverage, {255, 0, 0, 255});
  // The 3 x 3 bitmap at (-1, -1) reaches pixels (0..1, 0..1).
  EXPECT_EQ(image.pixel(0, 0), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(image.pixel(1, 1), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(image.pixel(2, 2), (Rgba{0, 0, 0, 0}));
  blend_glyph(image, 3, 3, 3, 3, coverage, {0, 0, 255, 255});
  EXPECT_EQ(image.pixel(3, 3), (Rgba{0, 0, 255, 255}));
  // Coverage 0 at bitmap (1, 0) placed at (2, 2) leaves the pixel at (3, 2) unchanged.
  RgbaImage other = RgbaImage::transparent(4, 4);
  blend_glyph(other, 2, 2, 3, 3, coverage, {0, 255, 0, 255});
  EXPECT_EQ(other.pixel(3, 2), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(other.pixel(2, 2), (Rgba{0, 255, 0, 255}));
  // Far outside: nothing happens, nothing breaks.
  blend_glyph(other, 100, -100, 3, 3, coverage, {0, 255, 0, 255});
  blend_glyph(other, -2147483647, 2147483647, 3, 3, coverage, {0, 255, 0, 255});
}

}  // namespace
}  // namespace pv::export_overlays
