#include <gtest/gtest.h>

#include <cstddef>

#include "export/compositor/uniforms.h"

using namespace pv::export_compositor;

namespace {
FrameInputs frame_1080p() {
  FrameInputs in;
  in.output_width = 1920;
  in.output_height = 1080;
  in.video_width = 1920;
  in.video_height = 1080;
  return in;
}
}  // namespace

TEST(Uniforms, BlockLayoutMatchesTheShadersOrder) {
  EXPECT_EQ(sizeof(Uniforms), 216u);
  EXPECT_EQ(offsetof(Uniforms, scale), 0u);
  EXPECT_EQ(offsetof(Uniforms, background_mode), 15u * 4);
  EXPECT_EQ(offsetof(Uniforms, time_seconds), 25u * 4);
  EXPECT_EQ(offsetof(Uniforms, camera_aspect), 34u * 4);
  EXPECT_EQ(offsetof(Uniforms, shortcut_opacity), 41u * 4);
  EXPECT_EQ(offsetof(Uniforms, subtitle_opacity), 46u * 4);
  EXPECT_EQ(offsetof(Uniforms, motion_padding_y), 53u * 4);
}

TEST(Uniforms, CursorCellSize) {
  struct Case {
    float scale;
    float expected_pixels;
  } cases[] = {{1.5f, 44.0f}, {10.0f, 4 * 44.0f / 1.5f}, {0.1f, 0.5f * 44.0f / 1.5f}, {4.0f, 117.333f}};
  for (const auto& c : cases) {
    FrameInputs in = frame_1080p();
    in.cursor.render = true;
    in.cursor.scale = c.scale;
    Uniforms u = build_uniforms(in);
    EXPECT_NEAR(u.cursor_scale_x * 1920, c.expected_pixels, 0.01) << c.scale;
    EXPECT_NEAR(u.cursor_scale_y * 1080, c.expected_pixels, 0.01) << c.scale;
  }
  FrameInputs hidden = frame_1080p();
  hidden.cursor.render = false;
  hidden.cursor.opacity = 1;
  Uniforms u = build_uniforms(hidden);
  EXPECT_EQ(u.cursor_scale_x, 0);
  EXPECT_EQ(u.cursor_scale_y, 0);
  EXPECT_EQ(u.cursor_opacity, 0);
}

TEST(Uniforms, CursorCellOnAPaddedNarrowVideo) {
  // A 4:3 video on a 16:9 canvas with padding 0.1: the video rectangle is 0.8 x 1080 high and 4/3 of that wide.
  FrameInputs in = frame_1080p();
  in.video_width = 1440;
  in.style.padding = 0.1f;
  in.cursor.render = true;
  in.cursor.scale = 1.5f;
  Uniforms u = build_uniforms(in);
  EXPECT_NEAR(u.cursor_scale_y, 44.0 / 864.0, 1e-6);
  EXPECT_NEAR(u.cursor_scale_x, 44.0 / 1152.0, 1e-6);
}

TEST(Uniforms, ClicksLabelsSubtitlesAndClamps) {
  FrameInputs in = frame_1080p();
  Uniforms none = build_uniforms(in);
  EXPECT_EQ(none.click_progress, -1);
  EXPECT_EQ(none.click_x, 0.5f);
  EXPECT_EQ(none.click_style, 0);
  EXPECT_EQ(none.shortcut_opacity, 0);
  EXPECT_EQ(none.subtitle_opacity, 0);

  in.overlay.click_kind = ClickKind::right;
  in.overlay.click_progress = 1.7f;
  in.overlay.click_x = 0.2f;
  in.overlay.shortcut_label = "CTRL + C";
  in.overlay.shortcut_opacity = 3;
  in.subtitle_shown = true;
  in.style.padding = 0.5f;
  in.style.corner_radius = 5000;
  in.style.gradient_speed = 3;
  in.style.shadow = -1;
  Uniforms u = build_uniforms(in);
  EXPECT_EQ(u.click_style, 1);
  EXPECT_EQ(u.click_progress, 1);
  EXPECT_EQ(u.click_x, 0.2f);
  EXPECT_EQ(u.shortcut_opacity, 1);
  EXPECT_EQ(u.subtitle_opacity, 1);
  EXPECT_FLOAT_EQ(u.style_padding, 0.35f);
  EXPECT_EQ(u.corner_radius, 0.5f);
  EXPECT_EQ(u.gradient_speed, 2);
  EXPECT_EQ(u.shadow_opacity, 0);
  in.style.corner_radius = 54;
  EXPECT_FLOAT_EQ(build_uniforms(in).corner_radius, 0.05f);
}

TEST(Uniforms, ClockAspectsAndZoomScale) {
  FrameInputs in = frame_1080p();
  in.frame_counter = 59;
  EXPECT_FLOAT_EQ(build_uniforms(in).time_seconds, 59.0f / 60.0f);
  in.video_width = 1;  // set_video_size(0, 0) records 1x1
  in.video_height = 1;
  EXPECT_EQ(build_uniforms(in).source_aspect, 1);
  in.output_height = 0;
  EXPECT_EQ(build_uniforms(in).output_aspect, 1920);
  struct Case {
    float scale, drawn;
  } zooms[] = {{2, 2}, {0, 1}, {-3, 1}, {0.5f, 0.5f}};
  for (const auto& z : zooms) {
    in.zoom.scale = z.scale;
    EXPECT_EQ(build_uniforms(in).scale, z.drawn) << z.scale;
  }
}
