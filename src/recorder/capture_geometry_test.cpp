#include "recorder/capture_geometry.h"

#include <gtest/gtest.h>

#include <limits>

namespace pv::recorder {
namespace {

TEST(FitCaptureSize, KeepsWhatFitsAndScalesTheRestToEvenSides) {
  struct Case {
    uint32_t w, h, want_w, want_h;
  } cases[] = {
      {1920, 1080, 1920, 1080}, {1366, 767, 1366, 767},   {5120, 2880, 3840, 2160}, {7680, 1080, 3840, 540},
      {3841, 1000, 3840, 998},  {3840, 2160, 3840, 2160}, {100000, 1, 3838, 2},  // 100000 x (3840 / 100000) floors to
                                                                                 // 3839 in doubles, then made even
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fit_capture_size(c.w, c.h), std::make_pair(c.want_w, c.want_h)) << c.w << "x" << c.h;
  }
}

std::vector<records::DisplayInfo> two_displays() {
  records::DisplayInfo a{1, "left", 1920, 1080, 1.0, 0, 0, false};
  records::DisplayInfo b{2, "right", 2560, 1440, 1.5, 1920, 0, true};
  return {a, b};
}

Result<std::vector<records::WindowInfo>> one_window() {
  records::WindowInfo w{77, "Notes", "notes", "org.notes", 10, 0, 1366, 767, 40, 50, 2, 1.5};
  return std::vector<records::WindowInfo>{w};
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
  EXPECT_EQ(std::get<desktop::WindowTarget>(w->target).title, "Notes");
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
  EXPECT_EQ(std::get<desktop::AreaTarget>(a->target).display_id, 2u);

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

TEST(RecordingSettings, TakeTheRequestTheResolvedTargetAndTheFittedSize) {
  struct Case {
    const char* name;
    records::RecordingConfig request;
    ResolvedTarget resolved;
    uint32_t want_width, want_height;
  };
  records::RecordingConfig everything_on = with_target(records::CaptureDisplay{2});
  everything_on.frame_rate = 60;
  everything_on.show_cursor = everything_on.hide_desktop_icons = true;
  everything_on.mic_enabled = everything_on.audio_enabled = true;
  const Case cases[] = {
      {"a display that fits",
       with_target(records::CaptureDisplay{1}),
       {desktop::DisplayTarget{1}, 1920, 1080, 1.0, 1},
       1920,
       1080},
      {"a 5K display scaled down, every switch on",
       everything_on,
       {desktop::DisplayTarget{2}, 5120, 2880, 2.0, 2},
       3840,
       2160},
      {"a window on the second display",
       with_target(records::CaptureWindow{77}),
       {desktop::WindowTarget{"Notes", "notes", "org.notes", 77}, 1366, 767, 1.5, 2},
       1366,
       767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const capture::RecordingSettings s = recording_settings(c.request, c.resolved, "/p/take", {"mic-a", "sink-b"});
    EXPECT_EQ(s.output_dir, std::filesystem::path("/p/take"));
    ASSERT_EQ(s.target.index(), c.resolved.target.index());
    if (auto* window = std::get_if<desktop::WindowTarget>(&s.target)) {
      EXPECT_EQ(window->window_id, 77u);
      EXPECT_EQ(window->title, "Notes");
    }
    EXPECT_EQ(s.frame_rate, c.request.frame_rate);
    EXPECT_EQ(s.capture_width, c.want_width);
    EXPECT_EQ(s.capture_height, c.want_height);
    EXPECT_EQ(s.scale_factor, c.resolved.scale_factor);
    EXPECT_EQ(s.display_id, c.resolved.display_id);
    EXPECT_EQ(s.show_cursor, c.request.show_cursor);
    EXPECT_EQ(s.hide_desktop_icons, c.request.hide_desktop_icons);
    EXPECT_EQ(s.mic_enabled, c.request.mic_enabled);
    EXPECT_EQ(s.audio_enabled, c.request.audio_enabled);
    EXPECT_EQ(s.audio_sources.microphone, "mic-a");
    EXPECT_EQ(s.audio_sources.system_audio, "sink-b");
  }
}

}  // namespace
}  // namespace pv::recorder
