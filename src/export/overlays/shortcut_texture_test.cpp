#include "export/overlays/shortcut_texture.h"

#include <gtest/gtest.h>

#include "export/overlays/ascii_bitmap_font.h"

namespace pv::export_overlays {

using export_rules::Rgba;
using export_rules::RgbaImage;

namespace {

constexpr Rgba transparent{0, 0, 0, 0};

struct LabelCase {
  const char* name;
  std::string label;
  int32_t scale;
  int32_t box_left;
  int32_t box_width;
  std::string drawn;  // the characters that end up in the label
};

TEST(ShortcutTexture, BoxAndTextFollowTheLabelLength) {
  const LabelCase cases[] = {
      {"short", "CTRL + C", 3, 123, 265, "CTRL + C"},
      {"sixteen characters", "CTRL + SHIFT + Z", 3, 11, 0, "CTRL + SHIFT + Z"},
      {"seventeen characters", "CTRL + SHIFT + F1", 2, 0, 0, "CTRL + SHIFT + F1"},
      {"cut to 28", "CTRL + SHIFT + ALT + CMD + FORWARD DELETE", 2, 4, 504, "CTRL + SHIFT + ALT + CMD + F"},
      {"non-ASCII dropped",
       "CTRL + \xc3\xa9\xe4\xb8\xad"
       "C",
       3, 0, 0, "CTRL + C"},
  };
  for (const LabelCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RgbaImage image = render_shortcut_texture(c.label);
    ASSERT_EQ(image.pixels.size(), 196'608u);
    ASSERT_EQ(image.width, 512);
    ASSERT_EQ(image.height, 96);
    const auto n = static_cast<int32_t>(c.drawn.size());
    const int32_t text_width = n * 9 * c.scale - c.scale;
    const int32_t box_width = std::min(text_width + 52, 504);
    const int32_t box_left = (512 - box_width) / 2;
    if (c.box_width != 0) {
      EXPECT_EQ(box_width, c.box_width);
      EXPECT_EQ(box_left, c.box_left);
    }
    // The box spans rows 19 to 76 at its middle row, with the rim on its outer columns.
    EXPECT_EQ(image.pixel(box_left, 48), shortcut_rim_colour);
    EXPECT_EQ(image.pixel(box_left + box_width - 1, 48), shortcut_rim_colour);
    EXPECT_EQ(image.pixel(box_left - 1, 48), transparent);
    EXPECT_EQ(image.pixel(box_left + box_width, 48), transparent);
    EXPECT_EQ(image.pixel(256, 19), shortcut_rim_colour);
    EXPECT_EQ(image.pixel(256, 76), shortcut_rim_colour);
    EXPECT_EQ(image.pixel(256, 18), transparent);
    EXPECT_EQ(image.pixel(256, 77), transparent);
    // Corners are rounded.
    EXPECT_EQ(image.pixel(box_left, 19), transparent);
    EXPECT_EQ(image.pixel(0, 0), transparent);

    // Exactly the glyphs of the kept characters, at scale g from (TX, 48 - 4g).
    const int32_t tx = (512 - text_width) / 2;
    const int32_t ty = 48 - 4 * c.scale;
    size_t text_pixels = 0;
    for (int32_t y = 0; y < 96; ++y) {
      for (int32_t x = 0; x < 512; ++x) {
        const bool is_text = image.pixel(x, y) == shortcut_text_colour;
        bool expected = false;
        const int32_t cell = (x - tx) / (9 * c.scale);
        if (x >= tx && y >= ty && y < ty + 8 * c.scale && cell < n) {
          const int32_t b = (x - tx - cell * 9 * c.scale) / c.scale;
          const int32_t r = (y - ty) / c.scale;
          const AsciiGlyph& glyph = ascii_bitmap_font[static_cast<unsigned char>(c.drawn[static_cast<size_t>(cell)])];
          expected = b < 8 && ((glyph[static_cast<size_t>(r)] >> b) & 1) != 0;
        }
        ASSERT_EQ(is_text, expected) << x << "," << y;
        text_pixels += is_text;
      }
    }
    EXPECT_GT(text_pixels, 0u);
  }
}

TEST(ShortcutTexture, CtrlCPixels) {
  const RgbaImage image = render_shortcut_texture("CTRL + C");
  EXPECT_EQ(image.pixel(123, 48), (Rgba{255, 255, 255, 45}));
  EXPECT_EQ(image.pixel(130, 25), (Rgba{17, 18, 23, 232}));
  EXPECT_EQ(image.pixel(123, 19), transparent);
  EXPECT_EQ(image.pixel(0, 0), transparent);
  EXPECT_EQ(image.pixel(387, 48), (Rgba{255, 255, 255, 45}));  // the right rim: 123 + 265 - 1
  EXPECT_EQ(image.pixel(388, 48), transparent);
}

TEST(ShortcutTexture, EmptyOrNonAsciiLabelIsTransparent) {
  for (const char* label : {"", "\xe4\xb8\xad\xe6\x96\x87"}) {
    const RgbaImage image = render_shortcut_texture(label);
    ASSERT_EQ(image.pixels.size(), 196'608u);
    EXPECT_TRUE(std::all_of(image.pixels.begin(), image.pixels.end(), [](uint8_t b) { return b == 0; })) << label;
  }
}

TEST(ShortcutTexture, BitmapFontHasThePrintableCharacters) {
  for (int code = 0x21; code < 0x7F; ++code) {
    const AsciiGlyph& g = ascii_bitmap_font[static_cast<size_t>(code)];
    EXPECT_TRUE(std::any_of(g.begin(), g.end(), [](uint8_t row) { return row != 0; })) << code;
  }
  for (int code : {0x00, 0x0A, 0x1F, 0x20, 0x7F}) {
    const AsciiGlyph& g = ascii_bitmap_font[static_cast<size_t>(code)];
    EXPECT_TRUE(std::all_of(g.begin(), g.end(), [](uint8_t row) { return row == 0; })) << code;
  }
  // Least significant bit leftmost: the vertical stroke of "L" sits in the left half of its cell.
  const AsciiGlyph& l = ascii_bitmap_font['L'];
  EXPECT_NE(l[0] & 0x0F, 0);
  EXPECT_EQ(l[0] & 0xF0, 0);
}

TEST(ShortcutOverlay, PaintsOnlyWhenTheLabelChanges) {
  ShortcutOverlay overlay;
  EXPECT_EQ(overlay.update(std::nullopt), nullptr);
  const RgbaImage* first = overlay.update("CTRL + S");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(*first, render_shortcut_texture("CTRL + S"));
  EXPECT_EQ(overlay.update("CTRL + S"), nullptr);
  EXPECT_EQ(overlay.update(std::nullopt), nullptr);
  EXPECT_EQ(overlay.update("CTRL + S"), nullptr);
  EXPECT_NE(overlay.update("CTRL + Z"), nullptr);
  EXPECT_NE(overlay.update("CTRL + S"), nullptr);
  EXPECT_EQ(overlay.renders(), 3u);
}

}  // namespace
}  // namespace pv::export_overlays
