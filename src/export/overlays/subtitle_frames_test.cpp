// The text overlays in whole frames drawn by the real renderer: subtitles in their looks over a grey video,
// a missing Chinese font, and the shortcut label's place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>

#include <nlohmann/json.hpp>

#include "export/compositor/frame_scene.h"
#include "os/fs/fs.h"
#include "export/overlays/subtitle_font.h"
#include "export/overlays/test_log_capture.h"

namespace pv::export_overlays {
namespace {

namespace fs = std::filesystem;
using export_compositor::RgbaImage;
using nlohmann::json;

struct Rgb {
  int r, g, b;
};

Rgb at(const RgbaImage& image, uint32_t x, uint32_t y) {
  const uint8_t* p = &image.pixels[(size_t{y} * image.width + x) * 4];
  return {p[0], p[1], p[2]};
}

struct Region {
  uint32_t left = std::numeric_limits<uint32_t>::max(), top = std::numeric_limits<uint32_t>::max();
  uint32_t right = 0, bottom = 0;
  size_t count = 0;
  void add(uint32_t x, uint32_t y) {
    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    ++count;
  }
};

Region where(const RgbaImage& frame, const std::function<bool(Rgb)>& wanted) {
  Region r;
  for (uint32_t y = 0; y < frame.height; ++y)
    for (uint32_t x = 0; x < frame.width; ++x)
      if (wanted(at(frame, x, y))) r.add(x, y);
  return r;
}

// Pixels that differ between two frames of the same size.
Region changed(const RgbaImage& a, const RgbaImage& b) {
  Region r;
  for (uint32_t y = 0; y < a.height; ++y)
    for (uint32_t x = 0; x < a.width; ++x) {
      Rgb p = at(a, x, y), q = at(b, x, y);
      if (p.r != q.r || p.g != q.g || p.b != q.b) r.add(x, y);
    }
  return r;
}

// A grey 1080p video filling the whole frame, with a subtitle when `text` is set.
json grey_scene(std::optional<std::string> text, json style = json::object()) {
  json scene{{"output", {1920, 1080}},
             {"source", {{"color", {128, 128, 128}}, {"width", 1920}, {"height", 1080}}},
             {"style", {{"padding", 0}}}};
  if (text) {
    style["enabled"] = true;
    scene["subtitle"] = {{"text", *text}, {"style", style}};
  }
  return scene;
}

class SubtitleFrames : public ::testing::Test {
protected:
  void SetUp() override {
    auto dir = os::make_private_temp_dir("pv-subtitle-frames");
    ASSERT_TRUE(dir);
    dir_ = *dir;
  }
  void TearDown() override { fs::remove_all(dir_); }
  RgbaImage render(const json& scene) {
    auto frame = export_compositor::render_frame_scene(scene, dir_);
    EXPECT_TRUE(frame) << frame.error().to_string();
    return frame ? *frame : RgbaImage{};
  }
  fs::path dir_;
};

bool is_white(Rgb c) { return c.r >= 245 && c.g >= 245 && c.b >= 245; }
bool is_dark(Rgb c) { return c.r < 60 && c.g < 60 && c.b < 60; }

TEST_F(SubtitleFrames, DefaultStyleOverGrey) {
  const RgbaImage plain = render(grey_scene(std::nullopt));
  const RgbaImage frame = render(grey_scene("Hello 世界"));
  const Region white = where(frame, is_white);
  ASSERT_GT(white.count, 500u);
  EXPECT_GE(white.top, 860u);
  EXPECT_LE(white.bottom, 955u);
  EXPECT_NEAR((white.left + white.right) / 2.0, 960, 20);
  EXPECT_NEAR((white.top + white.bottom) / 2.0, 907, 15);
  const Region dark = where(frame, is_dark);
  ASSERT_GT(dark.count, 500u);
  EXPECT_GE(dark.top, 860u);
  EXPECT_LE(dark.bottom, 955u);
  const Region touched = changed(plain, frame);
  EXPECT_GT(touched.top, 800u);
}

TEST_F(SubtitleFrames, BoxedAndColouredLooks) {
  const RgbaImage plain = render(grey_scene(std::nullopt));
  const RgbaImage boxed = render(grey_scene("Hello 世界", {{"preset", "boxed"}}));
  // (10, 10, 14) at alpha 214 over grey 128: 128 x 41/255 + 10 x 214/255 = 29, and 32 for blue.
  const Region box =
      where(boxed, [](Rgb c) { return std::abs(c.r - 29) <= 2 && std::abs(c.g - 29) <= 2 && std::abs(c.b - 32) <= 2; });
  ASSERT_GT(box.count, 5000u);
  const Region white = where(boxed, is_white);
  EXPECT_LT(box.left, white.left);
  EXPECT_GT(box.right, white.right);
  EXPECT_LT(box.top, white.top);
  EXPECT_GT(box.bottom, white.bottom);
  // Nothing outside the box changed.
  const Region touched = changed(plain, boxed);
  EXPECT_EQ(touched.left, box.left);
  EXPECT_EQ(touched.right, box.right);
  EXPECT_EQ(touched.top, box.top);
  EXPECT_EQ(touched.bottom, box.bottom);

  const RgbaImage orange = render(grey_scene("Hello 世界", {{"color", "ff8800"}}));
  EXPECT_GT(where(orange, [](Rgb c) { return c.r >= 245 && std::abs(c.g - 136) <= 4 && c.b <= 4; }).count, 500u);
  EXPECT_EQ(where(orange, is_white).count, 0u);
}

TEST_F(SubtitleFrames, WithoutAChineseFontTheFrameHasNoSubtitle) {
  testing::LogCapture& log = testing::LogCapture::instance();
  const size_t before = log.size();
  const RgbaImage plain = render(grey_scene(std::nullopt));
  const fs::path conf = dir_ / "fonts.conf";
  std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>"
                      << (dir_ / "cache").string() << "</cachedir></fontconfig>\n";
  setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  const RgbaImage frame = render(grey_scene("Hello 世界"));
  unsetenv("FONTCONFIG_FILE");
  EXPECT_EQ(changed(plain, frame).count, 0u);
  EXPECT_TRUE(log.wait_for(std::string(no_subtitle_font_warning), before)) << log.text();
}

TEST_F(SubtitleFrames, ShortcutLabelLiesInItsBox) {
  json plain = grey_scene(std::nullopt);
  json labelled = plain;
  labelled["shortcut"] = {{"label", "CTRL + C"}, {"opacity", 1}};
  const Region box = changed(render(plain), render(labelled));
  ASSERT_GT(box.count, 0u);
  EXPECT_GE(box.left, 744u);
  EXPECT_LE(box.right, 1175u);
  EXPECT_GE(box.top, 910u);
  EXPECT_LE(box.bottom, 990u);
  EXPECT_NEAR((box.left + box.right) / 2.0, 960, 1.5);
}

}  // namespace
}  // namespace pv::export_overlays
