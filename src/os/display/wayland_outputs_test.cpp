#include "os/display/wayland_outputs.h"

#include <gtest/gtest.h>

namespace pv::os::wayland {
namespace {

struct Case {
  const char* what;
  OutputReport report;
  ScreenRect rect;
  double scale;
};

TEST(WaylandOutputs, AMonitorIsTheStreamedPixelsPlacedAtTheLayoutPositionTimesItsScale) {
  const Case cases[] = {
      {"scale 1, no xdg-output", {"HEADLESS-1", 0, 0, 0, 640, 480, 1, {}, {}, {}, {}}, {0, 0, 640, 480}, 1.0},
      {"integer scale 2 told by wl_output alone",
       {"DP-1", 1280, 0, 0, 3840, 2160, 2, {}, {}, {}, {}},
       {2560, 0, 3840, 2160},
       2.0},
      {"fractional 1.5 from xdg-output's logical size",
       {"eDP-1", 0, 0, 0, 2880, 1800, 2, 0, 0, 1920, 1200},
       {0, 0, 2880, 1800},
       1.5},
      {"xdg-output's position rules",
       {"HDMI-A-1", 99, 99, 0, 1920, 1080, 1, 2560, -200, 1920, 1080},
       {2560, -200, 1920, 1080},
       1.0},
      {"a panel turned a quarter", {"DSI-1", 0, 0, 1, 1080, 1920, 1, 0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1.0},
      {"turned and flipped", {"DSI-1", 0, 0, 7, 1080, 1920, 1, {}, {}, {}, {}}, {0, 0, 1920, 1080}, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto monitor = monitor_record_of(c.report);
    ASSERT_TRUE(monitor);
    EXPECT_EQ(monitor->rect, c.rect);
    ASSERT_TRUE(monitor->scale);
    EXPECT_DOUBLE_EQ(*monitor->scale, c.scale);
    EXPECT_EQ(monitor->name, c.report.name);
    EXPECT_EQ(monitor->output, c.report.name);
  }
}

TEST(WaylandOutputs, AnOutputWithoutACurrentModeIsNoMonitor) {
  EXPECT_FALSE(monitor_record_of(OutputReport{"X-1", 0, 0, 0, 0, 0, 1, {}, {}, {}, {}}));
  // A scale the compositor never sent counts as 1.
  auto monitor = monitor_record_of(OutputReport{"X-1", 0, 0, 0, 800, 600, 0, {}, {}, {}, {}});
  ASSERT_TRUE(monitor);
  EXPECT_DOUBLE_EQ(*monitor->scale, 1.0);
}

}  // namespace
}  // namespace pv::os::wayland
