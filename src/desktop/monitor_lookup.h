#pragma once
// The monitor a capture target lies on, counted in the same list that numbers the displays (display id =
// index + 1), so the two can never disagree.
//
// Threads: any thread; the overloads without a DisplayServer open their own X connection.

#include <cstdint>
#include <optional>

#include "common/error.h"
#include "desktop/capture_target.h"
#include "os/display/display.h"

namespace pv::desktop {

// Display and area: the display id - 1 (0 for id 0). Window: the monitor nearest to the window now, 0 when
// the window or the monitor is not found.
uint32_t target_monitor_index(const CaptureTarget& target, os::DisplayServer& server);
uint32_t target_monitor_index(const CaptureTarget& target);

// The monitor at a 0-based index; nothing when there is none (any more).
std::optional<os::MonitorRecord> monitor_by_index(uint32_t index, os::DisplayServer& server);
std::optional<os::MonitorRecord> monitor_by_index(uint32_t index);

// "Failed to find monitor for index {index}"
Error monitor_not_found_error(uint32_t index);

}  // namespace pv::desktop
