#pragma once
// Where the recording control bar goes, so that it stays out of the video: beside (below, above, right or
// left of) a recorded area or window on its monitor; for a whole display, on another monitor when there is
// one, else at the display's bottom edge, where it covers the least of the picture. A recorded rectangle that
// leaves no room beside it on its monitor is treated like a display.
//
// Pure arithmetic in physical desktop pixels.

#include <vector>

#include "os/shell/window.h"

namespace pv::windows {

struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ScreenRect&) const = default;
};

struct RecordedRegion {
  ScreenRect rect;
  bool whole_display = false;
};

// The gap between the bar and the recorded rectangle or the monitor's edge, in logical pixels.
inline constexpr int kControlsMargin = 12;

// The top-left corner of a bar of `bar` logical pixels (scaled by its monitor's factor). Without monitors,
// the rectangle is taken as the one monitor.
shell::Point recording_controls_position(const std::vector<shell::Monitor>& monitors, const RecordedRegion& region,
                                         shell::Extent bar);

}  // namespace pv::windows
