#include "desktop/monitor_lookup.h"

#include <gtest/gtest.h>

#include "os/display/fake_display.h"

namespace pv::desktop {
namespace {

TEST(MonitorLookup, TargetsMapToTheMonitorList) {
  os::FakeDisplayServer server;
  server.monitor_list = {
      {"left", {0, 0, 1920, 1080}, true}, {"ghost", {0, 0, 0, 0}, false}, {"right", {1920, 0, 1920, 1080}, false}};
  os::TopLevelRecord window;
  window.handle = 0x400001;
  window.frame_bounds = os::ScreenRect{2500, 300, 800, 600};
  server.windows = {window};

  EXPECT_EQ(target_monitor_index(DisplayTarget{2}, server), 1u);
  EXPECT_EQ(target_monitor_index(DisplayTarget{0}, server), 0u);
  EXPECT_EQ(target_monitor_index(AreaTarget{0, 0, 10, 10, 3}, server), 2u);
  EXPECT_EQ(target_monitor_index(WindowTarget{"t", "a", "b", 0x400001}, server), 1u);
  EXPECT_EQ(target_monitor_index(WindowTarget{"gone", "a", "b", 0x500000}, server), 0u);

  // The monitor without an area has no index, as it has no display id.
  EXPECT_EQ(monitor_by_index(1, server)->name, "right");
  EXPECT_EQ(monitor_by_index(2, server), std::nullopt);
  EXPECT_EQ(monitor_not_found_error(2).to_string(), "Failed to find monitor for index 2");
}

}  // namespace
}  // namespace pv::desktop
