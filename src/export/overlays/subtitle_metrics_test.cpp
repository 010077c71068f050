#include "export/overlays/subtitle_metrics.h"

#include <gtest/gtest.h>

namespace pv::export_overlays {

using export_rules::Rgba;

namespace {

using records::SubtitleStyle;

struct SizeCase {
  int32_t width;
  int32_t height;
  float font_size;
  float expected_px;
};

TEST(SubtitleMetrics, FontPixelSizeFollowsTheShorterSide) {
  const SizeCase cases[] = {
      {1920, 1080, 52, 52.0f}, {1280, 720, 52, 34.6667f}, {3840, 2160, 52, 104.0f},
      {1920, 1080, 20, 32.0f}, {1920, 1080, 200, 80.0f},  {1080, 1920, 52, 52.0f},
  };
  for (const SizeCase& c : cases) {
    SubtitleStyle style;
    style.font_size = c.font_size;
    EXPECT_NEAR(subtitle_metrics(style, c.width, c.height).font_px, c.expected_px, 1e-3)
        << c.width << "x" << c.height << " size " << c.font_size;
  }
}

TEST(SubtitleMetrics, DefaultStyleAt1080p) {
  const SubtitleMetrics m = subtitle_metrics(SubtitleStyle{}, 1920, 1080);
  EXPECT_FLOAT_EQ(m.font_px, 52);
  EXPECT_EQ(m.lines, 2u);
  EXPECT_NEAR(m.max_line_width, 1651.2, 1e-3);
  EXPECT_FLOAT_EQ(m.line_height_factor, 1.18f);
  EXPECT_NEAR(m.centre_y, 907.2, 1e-3);
  EXPECT_EQ(m.outline_radius, 4);  // round(3.9)
  EXPECT_EQ(m.bold_reach, 1);      // weight 700
  EXPECT_NEAR(m.box_margin_x, 28.6, 1e-4);
  EXPECT_NEAR(m.box_margin_y, 17.68, 1e-4);
  EXPECT_NEAR(m.box_radius, 21.84, 1e-4);
}

TEST(SubtitleMetrics, StyleValuesAreClamped) {
  struct Case {
    const char* name;
    SubtitleStyle style;
    uint32_t lines;
    float max_width;
    float line_factor;
    float centre_y;
    float spacing;
  };
  const auto with = [](auto change) {
    SubtitleStyle s;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"max lines 0", with([](SubtitleStyle& s) { s.max_lines = 0; }), 1, 1651.2f, 1.18f, 907.2f, 0},
      {"max lines 9", with([](SubtitleStyle& s) { s.max_lines = 9; }), 3, 1651.2f, 1.18f, 907.2f, 0},
      {"position 0.3", with([](SubtitleStyle& s) { s.position = 0.3f; }), 2, 1651.2f, 1.18f, 594.0f, 0},
      {"position 1.5", with([](SubtitleStyle& s) { s.position = 1.5f; }), 2, 1651.2f, 1.18f, 993.6f, 0},
      {"narrow and wide", with([](SubtitleStyle& s) { s.max_width = 0.1f; }), 2, 1056.0f, 1.18f, 907.2f, 0},
      {"too wide", with([](SubtitleStyle& s) { s.max_width = 2.0f; }), 2, 1804.8f, 1.18f, 907.2f, 0},
      {"line height low", with([](SubtitleStyle& s) { s.line_height = 0.1f; }), 2, 1651.2f, 0.9f, 907.2f, 0},
      {"line height high", with([](SubtitleStyle& s) { s.line_height = 9.0f; }), 2, 1651.2f, 1.6f, 907.2f, 0},
      {"spacing high", with([](SubtitleStyle& s) { s.letter_spacing = 1.0f; }), 2, 1651.2f, 1.18f, 907.2f, 10.4f},
      {"spacing low", with([](SubtitleStyle& s) { s.letter_spacing = -1.0f; }), 2, 1651.2f, 1.18f, 907.2f, -2.08f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SubtitleMetrics m = subtitle_metrics(c.style, 1920, 1080);
    EXPECT_EQ(m.lines, c.lines);
    EXPECT_NEAR(m.max_line_width, c.max_width, 1e-3);
    EXPECT_FLOAT_EQ(m.line_height_factor, c.line_factor);
    EXPECT_NEAR(m.centre_y, c.centre_y, 1e-3);
    EXPECT_NEAR(m.letter_spacing, c.spacing, 1e-4);
  }
}

TEST(SubtitleMetrics, OutlineRadiusAndFauxBold) {
  const std::pair<float, int32_t> radii[] = {{32, 2}, {52, 4}, {80, 4}, {6, 1}};
  for (auto [px, radius] : radii) {
    SubtitleStyle style;
    style.font_size = px;
    // A 1080-line image keeps sizes from 32 up; a small image gives the small sizes.
    const int32_t h = px < 32 ? static_cast<int32_t>(1080 * px / 32) : 1080;
    EXPECT_EQ(subtitle_metrics(style, 1920, h).outline_radius, radius) << px;
  }
  const std::pair<uint16_t, int32_t> weights[] = {{0, 0}, {400, 0}, {599, 0}, {600, 1}, {799, 1}, {800, 2}, {900, 2}};
  for (auto [weight, reach] : weights) EXPECT_EQ(faux_bold_reach(weight), reach) << weight;
}

TEST(SubtitleMetrics, ColourTexts) {
  const std::pair<const char*, Rgba> cases[] = {
      {"ff8800", {255, 136, 0, 255}},    {"#ff8800", {255, 136, 0, 255}},  {"#fff", {255, 255, 255, 255}},
      {" #00FF00 ", {0, 255, 0, 255}},   {"\t00ff00\n", {0, 255, 0, 255}}, {"#FFFFFF", {255, 255, 255, 255}},
      {"+00ff0", {0, 15, 240, 255}},     {"#+0000f", {0, 0, 15, 255}},     {"red", {255, 255, 255, 255}},
      {"#12345g", {255, 255, 255, 255}}, {"", {255, 255, 255, 255}},       {"#1234567", {255, 255, 255, 255}},
      {"##12345", {255, 255, 255, 255}}, {"+", {255, 255, 255, 255}},      {"#ffé88", {255, 255, 255, 255}},
      {"000000", {0, 0, 0, 255}},
  };
  for (const auto& [text, colour] : cases) EXPECT_EQ(parse_subtitle_colour(text), colour) << '"' << text << '"';
}

TEST(SubtitleMetrics, BlockTopIsCentredButKeptInside) {
  EXPECT_FLOAT_EQ(subtitle_block_top(100, 907.2f, 1080), 857.2f);
  // Near the bottom the block is lifted so its bottom edge is the image's.
  EXPECT_FLOAT_EQ(subtitle_block_top(400, 993.6f, 1080), 680.0f);
  // Taller than the image: the top edge stays at 0.
  EXPECT_FLOAT_EQ(subtitle_block_top(2000, 907.2f, 1080), 0.0f);
  EXPECT_FLOAT_EQ(subtitle_block_top(-5, 500.0f, 1080), 500.0f);
}

TEST(SubtitleMetrics, LetterSpacingShrinksToFit) {
  // Room left: 1000 - 900 = 100 over 10 gaps -> at most 10.
  EXPECT_FLOAT_EQ(fitted_letter_spacing(20, 1000, 900, 11), 10);
  EXPECT_FLOAT_EQ(fitted_letter_spacing(5, 1000, 900, 11), 5);
  EXPECT_FLOAT_EQ(fitted_letter_spacing(20, 1000, 1200, 11), 0);
  EXPECT_FLOAT_EQ(fitted_letter_spacing(20, 1000, 1200, 1), 20);
  EXPECT_FLOAT_EQ(fitted_letter_spacing(-2, 1000, 1200, 11), -2);
}

TEST(SubtitleMetrics, CacheKeyNamesEveryValueWithItsDecimals) {
  SubtitleFrame frame{"Hello 世界", SubtitleStyle{}};
  EXPECT_EQ(subtitle_cache_key(frame), "Hello 世界|outline|sans|700|#FFFFFF|52.0|0.840|1.18|0.00|2|0.86");
  frame.style.preset = records::SubtitlePreset::boxed;
  frame.style.font_family = records::SubtitleFontFamily::serif;
  frame.style.font_size = 33.36f;
  frame.style.position = 0.7f;
  frame.style.letter_spacing = 0.125f;
  EXPECT_EQ(subtitle_cache_key(frame), "Hello 世界|boxed|serif|700|#FFFFFF|33.4|0.700|1.18|0.12|2|0.86");
  // Differences below the shown decimals do not change the key.
  SubtitleFrame close = frame;
  close.style.position = 0.70001f;
  EXPECT_EQ(subtitle_cache_key(close), subtitle_cache_key(frame));
  close.text = "Hello";
  EXPECT_NE(subtitle_cache_key(close), subtitle_cache_key(frame));
}

}  // namespace
}  // namespace pv::export_overlays
