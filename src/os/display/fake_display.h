#pragma once
// A scripted DisplayServer for unit tests: whatever the test puts in its fields is what it reports.

#include <algorithm>

#include "os/display/display.h"

namespace pv::os {

class FakeDisplayServer : public DisplayServer {
public:
  std::vector<MonitorRecord> monitor_list;
  std::optional<double> dpi_setting;
  std::vector<TopLevelRecord> windows;  // topmost first

  std::vector<MonitorRecord> monitors() override { return monitor_list; }
  std::optional<double> dpi() override { return dpi_setting; }
  std::vector<TopLevelRecord> top_level_windows() override { return windows; }
  std::optional<TopLevelRecord> window(uint64_t handle) override {
    auto it = std::find_if(windows.begin(), windows.end(), [&](const auto& w) { return w.handle == handle; });
    if (it == windows.end()) return std::nullopt;
    return *it;
  }
};

}  // namespace pv::os
