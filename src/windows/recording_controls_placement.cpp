#include "windows/recording_controls_placement.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace pv::windows {
namespace {

ScreenRect bounds(const shell::Monitor& m) { return {m.x, m.y, m.width, m.height}; }

int overlap_area(const ScreenRect& a, const ScreenRect& b) {
  const int w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const int h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  return w > 0 && h > 0 ? w * h : 0;
}

int scaled(int logical, double scale) { return static_cast<int>(std::lround(logical * scale)); }

// Keeps a coordinate so that a span of `size` stays inside [low, low + room).
int clamp_into(int value, int size, int low, int room) { return std::max(low, std::min(value, low + room - size)); }

struct Bar {
  int width, height, margin;
};

Bar bar_on(const shell::Monitor& m, shell::Extent bar) {
  const double scale = m.scale_factor > 0 ? m.scale_factor : 1.0;
  return {scaled(bar.width, scale), scaled(bar.height, scale), scaled(kControlsMargin, scale)};
}

shell::Point bottom_centre(const ScreenRect& area, const Bar& bar) {
  return {area.x + (area.width - bar.width) / 2, area.y + area.height - bar.height - bar.margin};
}

// Below, above, right, left of the rectangle, the first that fits on the monitor.
std::optional<shell::Point> beside(const ScreenRect& r, const ScreenRect& m, const Bar& b) {
  const int centred_x = clamp_into(r.x + (r.width - b.width) / 2, b.width, m.x, m.width);
  const int level_y = clamp_into(r.y + r.height - b.height, b.height, m.y, m.height);
  const int below = r.y + r.height + b.margin;
  if (below + b.height <= m.y + m.height) return shell::Point{centred_x, below};
  const int above = r.y - b.margin - b.height;
  if (above >= m.y) return shell::Point{centred_x, above};
  const int right = r.x + r.width + b.margin;
  if (right + b.width <= m.x + m.width) return shell::Point{right, level_y};
  const int left = r.x - b.margin - b.width;
  if (left >= m.x) return shell::Point{left, level_y};
  return std::nullopt;
}

}  // namespace

shell::Point recording_controls_position(const std::vector<shell::Monitor>& monitors, const RecordedRegion& region,
                                         shell::Extent bar) {
  const ScreenRect& rect = region.rect;
  if (monitors.empty()) {
    const Bar b = bar_on(shell::Monitor{"", rect.x, rect.y, rect.width, rect.height, 1.0}, bar);
    return bottom_centre(rect, b);
  }
  // The monitor the recording is on: the one it covers most (the first on a tie, or when it covers none).
  size_t home = 0;
  int best = -1;
  for (size_t i = 0; i < monitors.size(); ++i) {
    const int area = overlap_area(rect, bounds(monitors[i]));
    if (area > best) best = area, home = i;
  }
  const shell::Monitor& m = monitors[home];
  if (!region.whole_display) {
    if (auto at = beside(rect, bounds(m), bar_on(m, bar))) return *at;
  }
  // A monitor the recording does not touch keeps the bar out of the picture entirely.
  for (const shell::Monitor& other : monitors) {
    if (overlap_area(rect, bounds(other)) == 0) return bottom_centre(bounds(other), bar_on(other, bar));
  }
  return bottom_centre(bounds(m), bar_on(m, bar));
}

}  // namespace pv::windows
