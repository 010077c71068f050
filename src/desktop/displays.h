#pragma once
// The displays and windows a user can pick to record, and the geometry the rest of the program needs about
// a pick. Every call enumerates afresh: ids follow the current monitor order and nothing is cached.
//
// Threads: any thread; each call without a DisplayServer argument opens its own connection to the session's
// display server (os/display) for its run.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "common/error.h"
#include "desktop/capture_target.h"
#include "desktop/platform_records.h"
#include "os/display/display.h"

namespace pv::desktop {

// X has no per-monitor DPI: one desktop setting applies to every monitor; 96 when it is not set. Wayland
// monitors carry their own scale.
inline constexpr double kDefaultDpi = 96.0;

// The monitors that get ids, in the server's order: one list serves the display ids (position + 1) and the
// monitor indices of the capture back ends (position), so the two can never disagree.
std::vector<os::MonitorRecord> usable_monitors(os::DisplayServer& server);

// The displays, never empty: without any monitor, the fallback "Primary Display" 1920x1080 alone. Exactly
// one is main: the first the server flags primary, else the first.
std::vector<DisplayInfo> list_displays(os::DisplayServer& server);
// As above on a fresh connection; the result never holds an error (no display server gives the fallback).
Result<std::vector<DisplayInfo>> list_displays();

// The top-level windows worth recording, topmost first: visible, no tool window, a title that is not blank,
// not a shell window, not of this process, at least 33 x 33 pixels.
std::vector<WindowInfo> list_capture_windows(os::DisplayServer& server, int32_t own_process_id);
Result<std::vector<WindowInfo>> list_capture_windows();

// The window of a take whose window the desktop's own dialog picks as the take starts (the page starts such a
// take with this id): no size or place of its own, the stream it gives tells them.
inline constexpr uint32_t desktop_dialog_window_id = 0;
WindowInfo desktop_dialog_window();

// Width and height of the main display; 1920 x 1080 when none is marked main.
std::pair<uint32_t, uint32_t> primary_display_size(const Result<std::vector<DisplayInfo>>& displays);
std::pair<uint32_t, uint32_t> primary_display_size();

// The desktop DPI divided by 96.
double monitor_scale_factor(os::DisplayServer& server);

// The 0-based position of the monitor nearest to a rectangle: the one it overlaps most, else the closest.
// Nothing when there is no monitor.
std::optional<size_t> nearest_monitor(const std::vector<os::MonitorRecord>& monitors, const os::ScreenRect& rect);

// The recorded region in desktop pixels.
struct CaptureBounds {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const CaptureBounds&) const = default;
};

// Display: that display's rectangle. Window: the rectangle stored when the recording started. Area: the area
// scaled by the display's scale factor (rounded half away from zero) and moved to the display's origin. A
// display that is not in the list (or no list) gives 0, 0 and the capture size.
CaptureBounds capture_target_bounds(const CaptureTarget& target, uint32_t capture_width, uint32_t capture_height,
                                    const Result<std::vector<DisplayInfo>>& displays);
CaptureBounds capture_target_bounds(const CaptureTarget& target, uint32_t capture_width, uint32_t capture_height);

}  // namespace pv::desktop
