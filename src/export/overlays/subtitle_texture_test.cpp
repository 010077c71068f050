#include "export/overlays/subtitle_texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>

#include "common/utf8.h"
#include "export/overlays/subtitle_layout.h"

namespace pv::export_overlays {

using export_rules::Rgba;
using export_rules::RgbaImage;

namespace {

using records::SubtitlePreset;
using records::SubtitleStyle;

SubtitleFont& sans() {
  static std::unique_ptr<SubtitleFont> font = load_subtitle_font(false);
  if (!font) throw std::runtime_error("no subtitle font on this machine (fonts-noto-cjk)");
  return *font;
}

std::string utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

struct Bounds {
  int32_t left = std::numeric_limits<int32_t>::max();
  int32_t top = std::numeric_limits<int32_t>::max();
  int32_t right = std::numeric_limits<int32_t>::min();   // inclusive
  int32_t bottom = std::numeric_limits<int32_t>::min();  // inclusive
  size_t count = 0;
  double sum_x = 0;
  double sum_y = 0;
  double centre_x() const { return (left + right) / 2.0; }
  double centre_y() const { return (top + bottom) / 2.0; }
};

Bounds bounds_of(const RgbaImage& image, const std::function<bool(Rgba)>& wanted) {
  Bounds b;
  for (int32_t y = 0; y < static_cast<int32_t>(image.height); ++y) {
    for (int32_t x = 0; x < static_cast<int32_t>(image.width); ++x) {
      if (!wanted(image.pixel(x, y))) continue;
      b.left = std::min(b.left, x);
      b.right = std::max(b.right, x);
      b.top = std::min(b.top, y);
      b.bottom = std::max(b.bottom, y);
      ++b.count;
    }
  }
  return b;
}

bool is_white(Rgba p) { return p[3] == 255 && p[0] >= 245 && p[1] >= 245 && p[2] >= 245; }
bool is_drawn(Rgba p) { return p[3] > 0; }
bool is_dark(Rgba p) { return p[3] > 0 && p[0] < 60 && p[1] < 60 && p[2] < 60; }

// The bands of rows that hold any drawn pixel, top to bottom.
size_t ink_bands(const RgbaImage& image) {
  size_t bands = 0;
  bool inside = false;
  for (int32_t y = 0; y < static_cast<int32_t>(image.height); ++y) {
    bool any = false;
    for (int32_t x = 0; x < static_cast<int32_t>(image.width) && !any; ++x) any = is_drawn(image.pixel(x, y));
    if (any && !inside) ++bands;
    inside = any;
  }
  return bands;
}

// The laid-out lines read back as characters, through the face's glyphs of the characters in `text`.
std::vector<std::u32string> line_texts(const std::vector<LaidLine>& lines, std::u32string_view text) {
  std::map<uint32_t, char32_t> by_glyph;
  for (char32_t c : text) by_glyph[sans().glyph_index(c)] = c;
  std::vector<std::u32string> out;
  for (const LaidLine& line : lines) {
    std::u32string s;
    for (const LaidGlyph& g : line.glyphs) s += by_glyph.count(g.glyph_id) ? by_glyph[g.glyph_id] : U'?';
    out.push_back(s);
  }
  return out;
}

float line_span(const LaidLine& line) {
  float right = std::numeric_limits<float>::lowest();
  for (const LaidGlyph& g : line.glyphs) right = std::max(right, g.x + static_cast<float>(g.width));
  return right - line.glyphs.front().x;
}

SubtitleFrame frame_of(std::string text, const std::function<void(SubtitleStyle&)>& change = {}) {
  SubtitleFrame frame{std::move(text), SubtitleStyle{}};
  if (change) change(frame.style);
  return frame;
}

TEST(SubtitleTexture, DefaultStyleDrawsOutlinedWhiteTextAroundItsPosition) {
  const RgbaImage image = render_subtitle_texture(sans(), 1920, 1080, frame_of("Hello 世界"));
  ASSERT_EQ(image.pixels.size(), 1920u * 1080u * 4u);
  const Bounds white = bounds_of(image, is_white);
  ASSERT_GT(white.count, 500u);
  EXPECT_GE(white.top, 860);
  EXPECT_LE(white.bottom, 955);
  EXPECT_NEAR(white.centre_x(), 960, 20);
  EXPECT_NEAR(white.centre_y(), 907, 15);
  const Bounds dark = bounds_of(image, is_dark);
  ASSERT_GT(dark.count, 500u);
  // The outline reaches 4 pixels past the fill, no further.
  EXPECT_GE(dark.top, white.top - 4);
  // (the fill's anti-aliased rim is not counted as white, so allow two more pixels)
  EXPECT_LE(dark.bottom, white.bottom + 6);
  EXPECT_GE(dark.left, white.left - 6);
  EXPECT_LE(dark.right, white.right + 6);
  const Bounds drawn = bounds_of(image, is_drawn);
  EXPECT_GT(drawn.top, 800);
  // Outline pixels are black and (where several outline passes overlap) at least the outline's alpha.
  EXPECT_GT(bounds_of(image, [](Rgba p) { return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] >= 245; }).count, 1000u);
}

TEST(SubtitleTexture, LooksDrawTheirOwnExtras) {
  const RgbaImage clean = render_subtitle_texture(
      sans(), 1280, 720, frame_of("Hello 世界", [](SubtitleStyle& s) { s.preset = SubtitlePreset::clean; }));
  EXPECT_GT(bounds_of(clean, [](Rgba p) { return p == Rgba{0, 0, 0, 170}; }).count, 50u);
  // The shadow lies 2 pixels right of and 3 below the fill (give or take the fill's anti-aliased rim).
  const Bounds fill = bounds_of(clean, is_white);
  const Bounds shadow = bounds_of(clean, is_dark);
  EXPECT_NEAR(shadow.right - fill.right, 2, 1.01);
  EXPECT_NEAR(shadow.bottom - fill.bottom, 3, 1.01);
  EXPECT_NEAR(shadow.left - fill.left, 2, 1.01);
  EXPECT_NEAR(shadow.top - fill.top, 3, 1.01);

  const RgbaImage boxed = render_subtitle_texture(
      sans(), 1920, 1080, frame_of("Hello 世界", [](SubtitleStyle& s) { s.preset = SubtitlePreset::boxed; }));
  const Bounds box = bounds_of(boxed, [](Rgba p) { return p == Rgba{10, 10, 14, 214}; });
  const Bounds text = bounds_of(boxed, is_white);
  const Bounds drawn = bounds_of(boxed, is_drawn);
  ASSERT_GT(box.count, 1000u);
  // Everything drawn lies in the box, which reaches the margins (0.55 fp and 0.34 fp) around the glyphs.
  EXPECT_EQ(drawn.left, box.left);
  EXPECT_EQ(drawn.right, box.right);
  EXPECT_EQ(drawn.top, box.top);
  EXPECT_EQ(drawn.bottom, box.bottom);
  EXPECT_NEAR(text.left - box.left, 28.6 + 1, 2.5);
  EXPECT_NEAR(box.bottom - text.bottom, 17.7, 2.5);
  // Rounded corners stay transparent.
  EXPECT_EQ(boxed.pixel(box.left, box.top)[3], 0);
  EXPECT_EQ(boxed.pixel(box.right, box.bottom)[3], 0);
  EXPECT_EQ(boxed.pixel(box.left + 25, box.top + 1), (Rgba{10, 10, 14, 214}));
}

TEST(SubtitleTexture, ColourAndWeight) {
  const RgbaImage orange =
      render_subtitle_texture(sans(), 1920, 1080, frame_of("Hello 世界", [](SubtitleStyle& s) { s.color = "ff8800"; }));
  EXPECT_GT(bounds_of(orange, [](Rgba p) { return p == Rgba{255, 136, 0, 255}; }).count, 500u);
  EXPECT_EQ(bounds_of(orange, is_white).count, 0u);
  // Faux bold widens the fill: weight 400 draws it once, 700 three times, 800 five times.
  size_t previous = 0;
  for (uint16_t weight : {400, 700, 800}) {
    const RgbaImage image = render_subtitle_texture(sans(), 1920, 1080, frame_of("Hello 世界", [&](SubtitleStyle& s) {
                                                      s.preset = SubtitlePreset::clean;
                                                      s.font_weight = weight;
                                                    }));
    const size_t fill = bounds_of(image, is_white).count;
    EXPECT_GT(fill, previous) << weight;
    previous = fill;
  }
}

TEST(SubtitleTexture, LongChineseCueWrapsBetweenCharactersUpToTheLineLimit) {
  const std::u32string text =
      U"这是一段没有空格的很长的中文字幕用来检查自动换行是否发生在汉字之间并且不会超过最大宽度也不会添加省略号"
      U"这是一段没有空格的很长的中文字幕";
  SubtitleFont& font = sans();
  const SubtitleMetrics m = subtitle_metrics(SubtitleStyle{}, 1920, 1080);
  font.set_pixel_size(m.font_px);
  const std::vector<LaidLine> lines = layout_subtitle_text(font, utf8(text), 134.4f, m.max_line_width, 1.18f);
  ASSERT_GE(lines.size(), 3u);
  std::u32string joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(line_span(lines[i]), m.max_line_width + 1) << i;
    EXPECT_GE(lines[i].glyphs.front().x, 134.4f - 1) << i;
    joined += line_texts(lines, text)[i];
  }
  // Every character in order, nothing added.
  EXPECT_EQ(joined, text);

  for (uint8_t max_lines : {0, 2, 3}) {
    const RgbaImage image = render_subtitle_texture(
        font, 1920, 1080, frame_of(utf8(text), [&](SubtitleStyle& s) { s.max_lines = max_lines; }));
    EXPECT_EQ(ink_bands(image), std::max<size_t>(max_lines, 1)) << int(max_lines);
    const Bounds drawn = bounds_of(image, is_drawn);
    EXPECT_GE(drawn.left, 134 - 6);
    EXPECT_LE(drawn.right, 134 + 1651 + 6);
  }
}

TEST(SubtitleTexture, LatinWrapsAtSpacesAndHardBreaksStartLines) {
  struct Case {
    const char* name;
    std::u32string text;
    float max_width;
    std::vector<std::u32string> lines;
  };
  const Case cases[] = {
      {"words",
       U"alpha bravo charlie delta echo golf hotel india juliet kilo lima mike",
       560,
       {U"alpha bravo charlie", U"delta echo golf hotel", U"india juliet kilo lima", U"mike"}},
      {"hard break", U"Hi\nThere", 1600, {U"Hi", U"There"}},
      {"blank line", U"Hi\n\nThere", 1600, {U"Hi", U"", U"There"}},
      {"CRLF and a trailing break", U"Hi\r\nThere\n", 1600, {U"Hi", U"There"}},
      {"controls take no room", U"Hi\tThere\u0007", 1600, {U"HiThere"}},
      {"a word wider than the line", U"abcdefghijklmnopqrstuvwxyz", 300, {}},
  };
  SubtitleFont& font = sans();
  font.set_pixel_size(52);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<LaidLine> lines = layout_subtitle_text(font, utf8(c.text), 100, c.max_width, 1.18f);
    const std::vector<std::u32string> texts = line_texts(lines, c.text);
    if (!c.lines.empty()) {
      EXPECT_EQ(texts, c.lines);
    } else {
      // Broken between letters, each piece within the width.
      ASSERT_GE(lines.size(), 3u);
      std::u32string joined;
      for (const auto& t : texts) joined += t;
      EXPECT_EQ(joined, c.text);
    }
    for (const LaidLine& line : lines) {
      if (!line.glyphs.empty()) {
        EXPECT_LE(line_span(line), c.max_width + 1);
      }
    }
  }
  // Lines step down by the face's line height times the factor.
  const std::vector<LaidLine> two = layout_subtitle_text(font, "H\nH", 0, 1600, 1.5f);
  const std::vector<LaidLine> tight = layout_subtitle_text(font, "H\nH", 0, 1600, 1.0f);
  ASSERT_EQ(two.size(), 2u);
  const float step = two[1].glyphs[0].y - two[0].glyphs[0].y;
  const float tight_step = tight[1].glyphs[0].y - tight[0].glyphs[0].y;
  EXPECT_NEAR(step / tight_step, 1.5, 0.01);
  // Each line is centred within the width.
  const std::vector<LaidLine> hi_lines = layout_subtitle_text(font, "Hi", 100, 1600, 1.0f);
  ASSERT_EQ(hi_lines.size(), 1u);
  const LaidLine& hi = hi_lines[0];
  EXPECT_NEAR(hi.glyphs.front().x - 100, 1700 - (hi.glyphs.back().x + hi.glyphs.back().width), 6);
}

TEST(SubtitleTexture, LetterSpacingWidensButStillFits) {
  const auto width_of = [](const std::string& text, float spacing) {
    const RgbaImage image = render_subtitle_texture(sans(), 1920, 1080, frame_of(text, [&](SubtitleStyle& s) {
                                                      s.letter_spacing = spacing;
                                                      s.max_lines = 1;
                                                    }));
    const Bounds b = bounds_of(image, is_drawn);
    return std::pair<int32_t, Bounds>(b.right - b.left, b);
  };
  // A short line widens by the spacing between its glyphs: 4 gaps of 0.1 x 52.
  const auto [plain, plain_bounds] = width_of("ABCDE", 0);
  const auto [spaced, spaced_bounds] = width_of("ABCDE", 0.1f);
  EXPECT_NEAR(spaced - plain, 4 * 5.2, 2);
  EXPECT_NEAR(spaced_bounds.centre_x(), plain_bounds.centre_x(), 2);
  // A line that nearly fills the width gets only the spacing that still fits.
  const std::string full = "ABCDEFGHIJKLMNOPQRSTUVWXYZ ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const auto [wide, wide_bounds] = width_of(full, 0.2f);
  EXPECT_GE(wide_bounds.left, 134 - 6);
  EXPECT_LE(wide_bounds.right, 134 + 1651 + 6);
  EXPECT_GT(wide, width_of(full, 0).first);
}

TEST(SubtitleTexture, PlacementIsClampedAndKeptInside) {
  const RgbaImage low =
      render_subtitle_texture(sans(), 1920, 1080, frame_of("Hello", [](SubtitleStyle& s) { s.position = 0.3f; }));
  const RgbaImage clamped =
      render_subtitle_texture(sans(), 1920, 1080, frame_of("Hello", [](SubtitleStyle& s) { s.position = 0.55f; }));
  EXPECT_TRUE(low == clamped);
  EXPECT_NEAR(bounds_of(clamped, is_white).centre_y(), 594, 15);

  // Three big lines at the lowest position would reach past the bottom; the block is lifted.
  const RgbaImage tall =
      render_subtitle_texture(sans(), 1920, 1080, frame_of("Line one\nLine two\nLine three", [](SubtitleStyle& s) {
                                s.position = 0.92f;
                                s.font_size = 80;
                                s.line_height = 1.6f;
                                s.max_lines = 3;
                              }));
  EXPECT_EQ(ink_bands(tall), 3u);
  const Bounds fill = bounds_of(tall, is_white);
  EXPECT_GE(fill.bottom, 1080 - 3);
  EXPECT_LE(fill.bottom, 1079);
  EXPECT_GT(fill.top, 600);
}

TEST(SubtitleTexture, EmptyAndInvisibleCuesDrawNothing) {
  for (const char* text : {"", " ", "\n\n", "\t"}) {
    const RgbaImage image = render_subtitle_texture(sans(), 640, 360, frame_of(text));
    EXPECT_EQ(bounds_of(image, is_drawn).count, 0u) << '"' << text << '"';
  }
}

TEST(SubtitleOverlay, PaintsEachCueOnce) {
  SubtitleOverlay overlay(load_subtitle_font(false), 640, 360);
  ASSERT_TRUE(overlay.has_font());
  EXPECT_EQ(overlay.update(std::nullopt), nullptr);
  const SubtitleFrame first = frame_of("Hello 世界");
  const RgbaImage* image = overlay.update(first);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 640);
  EXPECT_EQ(image->height, 360);
  EXPECT_EQ(overlay.update(first), nullptr);
  EXPECT_EQ(overlay.update(std::nullopt), nullptr);
  EXPECT_EQ(overlay.update(first), nullptr);
  EXPECT_EQ(overlay.renders(), 1u);
  EXPECT_NE(overlay.update(frame_of("Hello 世界", [](SubtitleStyle& s) { s.color = "#ff0000"; })), nullptr);
  EXPECT_NE(overlay.update(frame_of("Goodbye")), nullptr);
  EXPECT_NE(overlay.update(first), nullptr);
  EXPECT_EQ(overlay.renders(), 4u);

  SubtitleOverlay without_font(nullptr, 640, 360);
  EXPECT_FALSE(without_font.has_font());
  EXPECT_EQ(without_font.update(first), nullptr);
  EXPECT_EQ(without_font.renders(), 0u);
}

}  // namespace
}  // namespace pv::export_overlays
