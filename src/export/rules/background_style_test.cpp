#include <gtest/gtest.h>

#include "export/rules/background_style.h"
#include "media/log_capture.h"

using pv::export_rules::RenderStyle;
using pv::export_rules::map_background_style;
using pv::records::ExportStyleConfig;

TEST(BackgroundStyle, AbsentConfigurationGivesEveryDefault) {
  RenderStyle s = map_background_style(std::nullopt);
  EXPECT_EQ(s.background_mode, 0);
  EXPECT_EQ(s.background_r + s.background_g + s.background_b, 0);
  EXPECT_EQ(s.padding, 0);
  EXPECT_EQ(s.corner_radius, 0);
  EXPECT_EQ(s.shadow, 0);
  EXPECT_EQ(s.gradient_angle, 135);
  EXPECT_FLOAT_EQ(s.gradient_speed, 0.15f);
  EXPECT_FLOAT_EQ(s.camera_x, 0.75f);
  EXPECT_FLOAT_EQ(s.camera_y, 0.7f);
  EXPECT_FLOAT_EQ(s.camera_scale, 0.18f);
  EXPECT_FLOAT_EQ(s.camera_radius, 0.08f);
  EXPECT_FALSE(s.camera_enabled);
  EXPECT_EQ(s.crop_x, 0);
  EXPECT_EQ(s.crop_y, 0);
  EXPECT_EQ(s.crop_width, 1);
  EXPECT_EQ(s.crop_height, 1);
  EXPECT_FALSE(s.motion_blur);
  EXPECT_FLOAT_EQ(s.motion_blur_strength, 0.35f);
  EXPECT_EQ(s.image_fit, 0);
  EXPECT_EQ(map_background_style(ExportStyleConfig{}).background_mode, 0);
}

TEST(BackgroundStyle, KindsAndModes) {
  struct Case {
    const char* kind;
    bool from, to, url;
    float mode;
  } cases[] = {
      {"Gradient", true, true, false, 1}, {"gradient", true, false, false, 0},  {"BLUR", false, false, false, 2},
      {"image", false, false, false, 0},  {"Image", false, false, true, 3},     {" blur", false, false, false, 0},
      {"solid", true, true, true, 0},     {"wallpaper", false, false, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    ExportStyleConfig config;
    config.background_kind = c.kind;
    config.background = {0.2f, 0.4f, 0.6f};
    if (c.from) config.gradient_from = pv::records::Rgb{1.0f, 0.5f, 2.0f};
    if (c.to) config.gradient_to = pv::records::Rgb{0.0f, 0.1f, -1.0f};
    if (c.url) config.image_data_url = "data:image/png;base64,AAAA";
    RenderStyle s = map_background_style(config);
    EXPECT_EQ(s.background_mode, c.mode);
    // The colours are carried whatever the mode; a missing one falls back to the background.
    EXPECT_FLOAT_EQ(s.gradient_from_r, c.from ? 1.0f : 0.2f);
    EXPECT_FLOAT_EQ(s.gradient_from_b, c.from ? 1.0f : 0.6f);
    EXPECT_FLOAT_EQ(s.gradient_to_b, c.to ? 0.0f : 0.6f);
  }
}

TEST(BackgroundStyle, ClampsAndSwitches) {
  ExportStyleConfig c;
  c.padding = 0.5f;
  c.corner_radius = -4;
  c.shadow = 3;
  c.background = {-1, 0.5f, 9};
  c.crop_width = 0.05f;
  c.crop_height = 3;
  c.crop_x = -2;
  c.gradient_speed = 3;
  c.camera_scale = 5;
  c.gradient_angle = 720;
  c.blur_amount = 4;
  c.dim_amount = -1;
  c.motion_blur_strength = 2;
  c.camera_enabled = true;
  c.motion_blur = true;
  c.image_fit = "Contain";
  RenderStyle s = map_background_style(c);
  EXPECT_FLOAT_EQ(s.padding, 0.35f);
  EXPECT_EQ(s.corner_radius, 0);
  EXPECT_EQ(s.shadow, 1);
  EXPECT_EQ(s.background_r, 0);
  EXPECT_EQ(s.background_g, 0.5f);
  EXPECT_EQ(s.background_b, 1);
  EXPECT_FLOAT_EQ(s.crop_width, 0.1f);
  EXPECT_EQ(s.crop_height, 1);
  EXPECT_EQ(s.crop_x, 0);
  EXPECT_EQ(s.gradient_speed, 2);
  EXPECT_EQ(s.camera_scale, 5);
  EXPECT_EQ(s.gradient_angle, 720);
  EXPECT_EQ(s.blur_amount, 1);
  EXPECT_EQ(s.dim_amount, 0);
  EXPECT_EQ(s.motion_blur_strength, 1);
  EXPECT_TRUE(s.camera_enabled);
  EXPECT_TRUE(s.motion_blur);
  EXPECT_EQ(s.image_fit, 1);
  c.image_fit = "fill";
  EXPECT_EQ(map_background_style(c).image_fit, 0);
}

TEST(BackgroundStyle, AnimatedGradientOnlyInGradientMode) {
  ExportStyleConfig c;
  c.gradient_animated = true;
  c.gradient_from = pv::records::Rgb{1, 0, 0};
  c.gradient_to = pv::records::Rgb{0, 0, 1};
  c.background_kind = "solid";
  {
    pv::testing::LogCapture log;
    EXPECT_EQ(map_background_style(c).gradient_animated, 0);
    EXPECT_EQ(log.count_containing("animated gradient"), 0u);
  }
  c.background_kind = "gradient";
  c.gradient_speed = 0.5f;
  pv::testing::LogCapture log;
  EXPECT_EQ(map_background_style(c).gradient_animated, 1);
  EXPECT_TRUE(
      log.contains("debug Export Studio animated gradient payload now returns split render style gradient_speed=0.5"));
}
