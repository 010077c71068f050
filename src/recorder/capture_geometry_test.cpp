#include "recorder/capture_geometry.h"

#include <gtest/gtest.h>

#include <limits>

namespace pv::recorder {
namespace {

TEST(FitCaptureSize, KeepsWhatFitsAndScalesTheRestToEvenSides) {
  struct Case {
    uint32_t w, h, want_w, want_h;
  } cases[] = {
      {1920, 1080, 1920, 1080}, {1366, 767, 1366, 767},   {5120, 2880, 3840, 2160},
      {7680, 1080, 3840, 540},  {3841, 1000, 3840, 998},  {3840, 2160, 3840, 2160},
      {100000, 1, 3838, 2},  // 100000 x (3840 / 100000) floors to 3839 in doubles, then made even
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fit_capture_size(c.w, c.h), std::make_pair(c.want_w, c.want_h)) << c.w << "x" << c.h;
  }
}

std::vector<pal::DisplayInfo> two_displays() {
  pal::DisplayInfo a{1, "left", 1920, 1080, 1.0, 0, 0, false};
  pal::DisplayInfo b{2, "right", 2560, 1440, 1.5, 1920, 0, true};
  return {a, b};
}

Result<std::vector<pal::WindowInfo>> one_window() {
  pal::WindowInfo w{77, "Notes", "notes", "org.notes", 10, 0, 1366, 767, 40, 50, 2, 1.5};
  return std::vector<pal::WindowInfo>{w};
}

records::RecordingConfig with_target(std::optional<records::CaptureTargetConfig> target,
                                     std::optional<uint32_t> display_id = std::nullopt) {
  records::RecordingConfig c;
  c.output_dir = "/x";
  c.frame_rate = 30;
  c.target = std::move(target);
  c.display_id = display_id;
  return c;
}

TEST(ResolveCaptureTarget, DisplaysWindowsAndAreas) {
  auto displays = two_displays();
  // No target: the main display; an unknown id falls back to it; a known id is used.
  auto r = resolve_capture_target(with_target(std::nullopt), displays, one_window);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->display_id, 2u);
  EXPECT_EQ(r->raw_width, 2560u);
  EXPECT_EQ(resolve_capture_target(with_target(std::nullopt, 9), displays, one_window)->display_id, 2u);
  EXPECT_EQ(resolve_capture_target(with_target(records::CaptureDisplay{1}), displays, one_window)->display_id, 1u);

  auto w = resolve_capture_target(with_target(records::CaptureWindow{77}), displays, one_window);
  ASSERT_TRUE(w);
  EXPECT_EQ(std::get<pal::WindowTarget>(w->target).title, "Notes");
  EXPECT_EQ(w->raw_height, 767u);
  EXPECT_EQ(w->scale_factor, 1.5);
  auto gone = resolve_capture_target(with_target(records::CaptureWindow{78}), displays, one_window);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().to_string(), "Selected window is no longer available");

  // 300.4 x 200.6 points at scale 1.5: round(450.6) = 451 -> 450, round(300.9) = 301 -> 300.
  auto a = resolve_capture_target(with_target(records::CaptureArea{2, 10, 20, 300.4, 200.6}), displays, one_window);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->raw_width, 450u);
  EXPECT_EQ(a->raw_height, 300u);
  EXPECT_EQ(std::get<pal::AreaTarget>(a->target).display_id, 2u);

  auto small = resolve_capture_target(with_target(records::CaptureArea{2, 0, 0, 127.9, 500}), displays, one_window);
  EXPECT_EQ(small.error().to_string(), "Selected area is too small");
  double inf = std::numeric_limits<double>::infinity();
  auto endless = resolve_capture_target(with_target(records::CaptureArea{2, 0, 0, 500, inf}), displays, one_window);
  EXPECT_EQ(endless.error().to_string(), "Area coordinates must be finite numbers");
}

TEST(ResolveCaptureTarget, WithoutAMainDisplayTheFirstIsUsed) {
  auto displays = two_displays();
  displays[1].is_main = false;
  EXPECT_EQ(resolve_capture_target(with_target(std::nullopt), displays, one_window)->display_id, 1u);
}

}  // namespace
}  // namespace pv::recorder
