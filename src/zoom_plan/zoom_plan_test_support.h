#pragma once
// Small builders for the planner's tests: a 1920 x 1080 display at the origin and events in seconds.

#include <cstdint>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "zoom_plan/zoom_plan_types.h"

namespace pv::zoom::testing {

inline constexpr double display_w = 1920;
inline constexpr double display_h = 1080;

inline uint64_t ns(double seconds) { return static_cast<uint64_t>(std::llround(seconds * 1e9)); }

inline RecordingMetadata recording(std::optional<double> duration_s, uint32_t fps = 30) {
  RecordingMetadata m;
  m.screen_width = static_cast<uint32_t>(display_w);
  m.screen_height = static_cast<uint32_t>(display_h);
  m.frame_rate = fps;
  m.scale_factor = 1;
  m.display_points_width = display_w;
  m.display_points_height = display_h;
  m.precise_duration = duration_s;
  return m;
}

// An event at t seconds (plus offset_ns, for stamps on an absolute clock) at a fraction of the display.
inline InputEvent event_at(double t, double fx, double fy, InputEventType kind = records::LeftClick{},
                           uint64_t offset_ns = 0) {
  return InputEvent{ns(t) + offset_ns, fx * display_w, fy * display_h, kind};
}

inline const InputEventType left_click = records::LeftClick{};
inline const InputEventType left_release = records::LeftRelease{};
inline const InputEventType right_click = records::RightClick{};
inline const InputEventType mouse_move = records::MouseMove{};

inline ZoomSegment segment(double start, double end, double x, double y, double zoom,
                           ZoomSegmentSource source = ZoomSegmentSource::manual, std::string id = "s") {
  return ZoomSegment{std::move(id), start, end, x, y, zoom, source, false};
}

}  // namespace pv::zoom::testing
