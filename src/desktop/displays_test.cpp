#include "desktop/displays.h"

#include <gtest/gtest.h>

#include "desktop/records_test_support.h"
#include "desktop/text_cleanup.h"
#include "os/display/fake_display.h"

namespace pv::desktop {
namespace {

os::MonitorRecord monitor(std::string name, int32_t x, int32_t y, uint32_t w, uint32_t h, bool primary = false) {
  return {std::move(name), {x, y, w, h}, primary};
}

TEST(ListDisplays, NumbersMonitorsInOrderWithExactlyOneMain) {
  os::FakeDisplayServer server;
  server.monitor_list = {monitor("left", 0, 0, 1920, 1080), monitor("right", 1920, 0, 1280, 1024, true)};
  server.dpi_setting = 144;
  std::vector<DisplayInfo> displays = list_displays(server);
  ASSERT_EQ(displays.size(), 2u);
  EXPECT_EQ(displays[0], (DisplayInfo{1, "left", 1920, 1080, 1.5, 0, 0, false}));
  EXPECT_EQ(displays[1], (DisplayInfo{2, "right", 1280, 1024, 1.5, 1920, 0, true}));

  // No primary flag: the first is main. Several: only the first flagged one.
  server.monitor_list = {monitor("a", 0, 0, 800, 600), monitor("b", 800, 0, 800, 600)};
  displays = list_displays(server);
  EXPECT_TRUE(displays[0].is_main);
  EXPECT_FALSE(displays[1].is_main);
  server.monitor_list = {monitor("a", 0, 0, 800, 600), monitor("b", 800, 0, 800, 600, true),
                         monitor("c", 1600, 0, 800, 600, true)};
  displays = list_displays(server);
  EXPECT_EQ(std::count_if(displays.begin(), displays.end(), [](auto& d) { return d.is_main; }), 1);
  EXPECT_TRUE(displays[1].is_main);
}

TEST(ListDisplays, NamesScaleAndUnreadableMonitors) {
  os::FakeDisplayServer server;
  // The middle monitor has no area: it gets no id and the next one moves up.
  server.monitor_list = {monitor("one", 0, 0, 100, 100), monitor("ghost", 100, 0, 0, 0), monitor("", 100, 0, 100, 100),
                         monitor(std::string("bad\xff", 4), 200, 0, 100, 100)};
  std::vector<DisplayInfo> displays = list_displays(server);
  ASSERT_EQ(displays.size(), 3u);
  EXPECT_EQ(displays[1].id, 2u);
  EXPECT_EQ(displays[1].name, "Display 2");
  EXPECT_EQ(displays[2].name, "bad\xEF\xBF\xBD");
  for (const DisplayInfo& d : displays) EXPECT_EQ(d.scale_factor, 1.0);  // no Xft.dpi: 96
}

TEST(ListDisplays, NoMonitorGivesTheFallback) {
  os::FakeDisplayServer server;
  EXPECT_EQ(list_displays(server), (std::vector<DisplayInfo>{{1, "Primary Display", 1920, 1080, 1.0, 0, 0, true}}));
}

TEST(PrimaryDisplaySize, MainDisplayOrDefault) {
  Result<std::vector<DisplayInfo>> displays =
      std::vector<DisplayInfo>{{1, "a", 800, 600, 1, 0, 0, false}, {2, "b", 1280, 720, 1, 800, 0, true}};
  EXPECT_EQ(primary_display_size(displays), std::make_pair(1280u, 720u));
  displays->at(1).is_main = false;
  EXPECT_EQ(primary_display_size(displays), std::make_pair(1920u, 1080u));
  EXPECT_EQ(primary_display_size(Error("no X")), std::make_pair(1920u, 1080u));
}

constexpr int32_t kOwnPid = 4242;

os::TopLevelRecord window(uint64_t handle, std::string title, os::ScreenRect frame) {
  os::TopLevelRecord w;
  w.handle = handle;
  w.visible = true;
  w.title = std::move(title);
  w.class_name = "Editor";
  w.process_id = 100;
  w.frame_bounds = frame;
  return w;
}

TEST(ListCaptureWindows, FiltersInOrderAndNumbersTheRest) {
  os::FakeDisplayServer server;
  server.monitor_list = {monitor("left", 0, 0, 1920, 1080), monitor("right", 1920, 0, 1920, 1080)};
  server.dpi_setting = 120;

  struct Case {
    const char* why;
    os::TopLevelRecord record;
    bool listed;
  };
  std::vector<Case> cases;
  cases.push_back({"plain window", window(1, "Notes", {10, 10, 400, 300}), true});
  auto hidden = window(2, "Hidden", {10, 10, 400, 300});
  hidden.visible = false;
  cases.push_back({"not visible", hidden, false});
  auto tool = window(3, "Palette", {10, 10, 400, 300});
  tool.tool = true;
  cases.push_back({"tool window", tool, false});
  cases.push_back({"blank title", window(4, " \t\xE2\x80\x83 ", {10, 10, 400, 300}), false});
  cases.push_back({"empty title", window(5, "", {10, 10, 400, 300}), false});
  auto shell = window(6, "Program Manager", {0, 0, 1920, 1080});
  shell.class_name = "Progman";
  cases.push_back({"shell class", shell, false});
  auto own = window(7, "Pennyvale", {10, 10, 400, 300});
  own.process_id = kOwnPid;
  cases.push_back({"own process", own, false});
  cases.push_back({"32 px wide", window(8, "Sliver", {10, 10, 32, 300}), false});
  cases.push_back({"32 px high", window(9, "Strip", {10, 10, 300, 32}), false});
  cases.push_back({"33 px square", window(10, "Tiny", {10, 10, 33, 33}), true});
  auto no_frame = window(11, "  Terminal  ", {});
  no_frame.frame_bounds.reset();
  no_frame.window_rect = os::ScreenRect{2000, 100, 640, 480};
  no_frame.process_id.reset();
  cases.push_back({"client rect without frame, no pid", no_frame, true});
  auto no_rect = window(12, "Vanished", {});
  no_rect.frame_bounds.reset();
  cases.push_back({"no rectangle at all", no_rect, false});

  for (const Case& c : cases) server.windows.push_back(c.record);
  std::vector<WindowInfo> listed = list_capture_windows(server, kOwnPid);

  std::vector<uint32_t> expected_ids;
  for (const Case& c : cases)
    if (c.listed) expected_ids.push_back(static_cast<uint32_t>(c.record.handle));
  std::vector<uint32_t> ids;
  for (const WindowInfo& w : listed) ids.push_back(w.id);
  EXPECT_EQ(ids, expected_ids);

  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0], (WindowInfo{1, "Notes", "Editor", "Editor", 100, 0, 400, 300, 10, 10, 1, 1.25}));
  EXPECT_EQ(listed[1].z_order, 1u);
  // The title is kept untrimmed; a window without _NET_WM_PID reports process 0; it lies on the right monitor.
  EXPECT_EQ(listed[2], (WindowInfo{11, "  Terminal  ", "Editor", "Editor", 0, 2, 640, 480, 2000, 100, 2, 1.25}));
}

TEST(ListCaptureWindows, CleansTitlesAndClassNames) {
  os::FakeDisplayServer server;
  server.monitor_list = {monitor("m", 0, 0, 800, 600)};
  auto w = window(1, std::string("Caf\xC3\xA9 \xC0 menu", 12), {0, 0, 100, 100});
  w.class_name = std::string(300, 'k');
  server.windows = {w, window(2, std::string(600, 'x'), {0, 0, 100, 100})};
  std::vector<WindowInfo> listed = list_capture_windows(server, kOwnPid);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].title, "Caf\xC3\xA9 \xEF\xBF\xBD menu");
  EXPECT_EQ(listed[0].app_name.size(), 255u);
  EXPECT_EQ(listed[1].title.size(), 511u);
}

TEST(NearestMonitor, MostOverlapThenClosest) {
  std::vector<os::MonitorRecord> monitors = {monitor("a", 0, 0, 1920, 1080), monitor("b", 1920, 0, 1920, 1080)};
  EXPECT_EQ(nearest_monitor(monitors, {100, 100, 200, 200}), 0u);
  EXPECT_EQ(nearest_monitor(monitors, {1800, 100, 400, 200}), 1u);  // 280 px on b, 120 on a
  EXPECT_EQ(nearest_monitor(monitors, {5000, 100, 100, 100}), 1u);  // off to the right
  EXPECT_EQ(nearest_monitor(monitors, {-500, -500, 100, 100}), 0u);
  EXPECT_EQ(nearest_monitor({}, {0, 0, 10, 10}), std::nullopt);
}

TEST(CaptureTargetBounds, EachKindOfTarget) {
  Result<std::vector<DisplayInfo>> displays =
      std::vector<DisplayInfo>{{1, "a", 1920, 1080, 1.0, 0, 0, true}, {2, "b", 2560, 1440, 1.25, 1920, 0, false}};
  struct Case {
    const char* why;
    CaptureTarget target;
    CaptureBounds bounds;
  };
  const Case cases[] = {
      {"area on a scaled display", AreaTarget{10, 20, 100, 50, 2}, {1933, 25, 125, 63}},
      {"display", DisplayTarget{2}, {1920, 0, 2560, 1440}},
      {"window as recorded", WindowTarget{"t", "a", "b", 77, -5, 8, 640, 480}, {-5, 8, 640, 480}},
      {"unplugged display", DisplayTarget{3}, {0, 0, 1280, 720}},
      {"area on a missing display", AreaTarget{1, 2, 3, 4, 0}, {0, 0, 1280, 720}},
  };
  for (const Case& c : cases) EXPECT_EQ(capture_target_bounds(c.target, 1280, 720, displays), c.bounds) << c.why;
  EXPECT_EQ(capture_target_bounds(DisplayTarget{1}, 1280, 720, Error("no X")), (CaptureBounds{0, 0, 1280, 720}));
}

TEST(TextCleanup, ReplacesInvalidBytesAndCuts) {
  EXPECT_EQ(clean_window_text("plain", 10), "plain");
  EXPECT_EQ(clean_window_text("ab\xED\xA0\x80"
                              "c",
                              10),
            "ab\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
            "c");  // surrogate
  EXPECT_EQ(clean_window_text("\xE6\x97\xA5\xE6\x9C\xAC", 1), "\xE6\x97\xA5");
  EXPECT_EQ(clean_window_text(std::string("cut\0here", 8), 10), "cut");
  EXPECT_TRUE(is_blank(""));
  EXPECT_TRUE(is_blank(" \t\n\xC2\xA0\xE3\x80\x80"));
  EXPECT_FALSE(is_blank(" x "));
}

}  // namespace
}  // namespace pv::desktop
