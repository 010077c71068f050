// The same scenes drawn by the GL renderer and by the CPU renderer agree. The tolerance, on every scene: a mean
// difference of at most 0.6 of 255 over the channels, at most 1 pixel in 2,000 with a channel more than 8
// apart (hard edges, where the two paths' sampling precision meets a large colour step; the blurred
// recording, where the CPU's quarter-resolution box blur stands in for the GL path's Gaussian) and at most 1
// in 10,000 more than 32 apart. (Measured: means 0.2-0.46, at most 0.01% over 8, none over 32.) The padding
// puts no pixel centre exactly on the rectangle's edge, where either answer is right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "export/compositor/frame_scene.h"
#include "export/compositor/png_io.h"
#include "os/fs/scoped_temp_dir.h"

using namespace pv::export_compositor;
using nlohmann::json;

namespace {

// A screen-like source: a dark page with rows of short bright runs (glyphs), colour bars and a smooth ramp.
RgbaImage screen_like(uint32_t w, uint32_t h) {
  RgbaImage image{w, h, std::vector<uint8_t>(size_t{w} * h * 4, 255)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &image.pixels[(size_t{y} * w + x) * 4];
      uint8_t r = 30, g = 31, b = 36;
      if (x > w * 2 / 3) {
        r = static_cast<uint8_t>(x * 255 / w), g = static_cast<uint8_t>(y * 255 / h), b = 160;
      } else if (y % 24 < 14 && (x / 7 + y / 24 * 3) % 5 != 0 && (x * 13 + y * 7) % 11 < 6) {
        r = g = b = 212;
      }
      if (y > h * 3 / 4 && x < w / 3) {
        const uint32_t bar = x * 6 / (w / 3);
        r = bar & 1 ? 255 : 0, g = bar & 2 ? 255 : 0, b = bar & 4 ? 255 : 0;
      }
      p[0] = r, p[1] = g, p[2] = b;
    }
  return image;
}

struct Difference {
  double mean = 0;
  double over_8 = 0;   // share of pixels with a channel more than 8 apart
  double over_32 = 0;  // more than 32 apart
};

Difference compare(const RgbaImage& a, const RgbaImage& b) {
  Difference d;
  const size_t pixels = size_t{a.width} * a.height;
  double sum = 0;
  size_t over_8 = 0, over_32 = 0;
  for (size_t i = 0; i < pixels; ++i) {
    int worst = 0;
    for (int c = 0; c < 3; ++c) {
      const int diff = std::abs(a.pixels[i * 4 + c] - b.pixels[i * 4 + c]);
      sum += diff;
      worst = std::max(worst, diff);
    }
    over_8 += worst > 8;
    over_32 += worst > 32;
  }
  d.mean = sum / (3.0 * static_cast<double>(pixels));
  d.over_8 = static_cast<double>(over_8) / static_cast<double>(pixels);
  d.over_32 = static_cast<double>(over_32) / static_cast<double>(pixels);
  return d;
}

json look(json extra) {
  json style = {{"padding", 0.08},      {"corner_radius", 18.0}, {"shadow", 0.55},
                {"background_r", 0.12}, {"background_g", 0.14},  {"background_b", 0.2}};
  for (const auto& [k, v] : extra.items()) style[k] = v;
  return style;
}

}  // namespace

TEST(BackendParity, ScenesAgreeWithinTheStatedTolerance) {
  pv::os::ScopedTempDir dir{"pv-parity"};
  ASSERT_TRUE(write_png((dir.path / "screen.png").string(), screen_like(1280, 720)));
  ASSERT_TRUE(write_png((dir.path / "wallpaper.png").string(), screen_like(800, 600)));
  ASSERT_TRUE(write_png((dir.path / "camera.png").string(), screen_like(320, 240)));
  struct Case {
    const char* name;
    json scene;
  };
  const json cursor = {{"x", 0.42}, {"y", 0.37}, {"scale", 1.5}, {"shape", 0}, {"render", true}};
  const Case cases[] = {
      {"solid, rounded, shadowed", {{"style", look({})}}},
      {"gradient", {{"style", look({{"background_mode", 1.0}, {"gradient_to_r", 0.9}, {"gradient_angle", 135.0}})}}},
      {"wallpaper, cover, dimmed",
       {{"style", look({{"background_mode", 3.0}, {"dim_amount", 0.3}})}, {"background_image", "wallpaper.png"}}},
      {"wallpaper, contain",
       {{"style", look({{"background_mode", 3.0}, {"image_fit", 1.0}, {"padding", 0.2}})},
        {"background_image", "wallpaper.png"}}},
      {"blurred recording 0.5",
       {{"style", look({{"background_mode", 2.0}, {"blur_amount", 0.5}, {"dim_amount", 0.2}})}}},
      {"blurred recording 1.0", {{"style", look({{"background_mode", 2.0}, {"blur_amount", 1.0}})}}},
      {"zoom and crop",
       {{"style", look({{"crop_x", 0.1}, {"crop_width", 0.8}})},
        {"zoom", {{"scale", 1.8}, {"offset_x", 0.4}, {"offset_y", 0.45}}}}},
      {"zoom motion blur",
       {{"style", look({})},
        {"motion_blur", true},
        {"motion_blur_strength", 1.0},
        {"zoom", {{"scale", 1.8}, {"offset_x", 0.4}, {"offset_y", 0.45}}},
        {"zoom_prev", {{"scale", 1.4}, {"offset_x", 0.5}, {"offset_y", 0.5}}}}},
      {"cursor, click ring and label",
       {{"style", look({})},
        {"cursor", cursor},
        {"click", {{"x", 0.6}, {"y", 0.5}, {"progress", 0.3}}},
        {"shortcut", {{"label", "CTRL + SHIFT + P"}, {"opacity", 0.8}}}}},
      {"cursor trail",
       {{"style", look({})},
        {"motion_blur", true},
        {"motion_blur_strength", 1.0},
        {"cursor", cursor},
        {"cursor_prev", {{"x", 0.30}, {"y", 0.30}, {"scale", 1.5}, {"shape", 0}, {"render", true}}}}},
      {"camera bubble",
       {{"style", look({{"camera_enabled", true}, {"camera_radius", 0.3}})}, {"camera", "camera.png"}}},
      {"subtitle over video and background",
       {{"style", look({})}, {"subtitle", {{"text", "Hello there, subtitles"}, {"style", {{"enabled", true}}}}}}},
  };
  for (const Case& c : cases) {
    json scene = c.scene;
    scene["output"] = {960, 540};
    scene["source"] = "screen.png";
    auto gpu = render_frame_scene(scene, dir.path, CompositorKind::gpu);
    auto cpu = render_frame_scene(scene, dir.path, CompositorKind::cpu);
    ASSERT_TRUE(gpu) << gpu.error().to_string();
    ASSERT_TRUE(cpu) << cpu.error().to_string();
    const Difference d = compare(*gpu, *cpu);
    std::printf("%-32s mean %.3f  over 8: %.4f%%  over 32: %.4f%%\n", c.name, d.mean, d.over_8 * 100, d.over_32 * 100);
    EXPECT_LE(d.mean, 0.6) << c.name;
    EXPECT_LE(d.over_8, 1.0 / 2000) << c.name;
    EXPECT_LE(d.over_32, 1.0 / 10000) << c.name;
  }
}
