#include "zoom_plan/pointer_track.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "zoom_plan/plan_numeric.h"

namespace pv::zoom {
namespace {

// One Euro filter: a low-pass whose cut-off rises with the pointer's speed, so slow drift is smoothed hard
// and fast moves stay responsive.
constexpr double min_cutoff_hz = 1.5;
constexpr double speed_coefficient = 0.08;
constexpr double derivative_cutoff_tau = 0.15915494309189535;  // 1 / (2 pi): a 1 Hz cut-off
constexpr double min_interval_s = 0.000001;
constexpr double min_cutoff_floor_hz = 0.000001;

class OneEuroAxis {
public:
  double filter(double v, double te) {
    double d = previous_raw_ ? (v - *previous_raw_) / te : 0.0;
    previous_raw_ = v;
    if (derivative_) {
      const double alpha_d = 1 / (1 + derivative_cutoff_tau / te);
      d = *derivative_ + alpha_d * (d - *derivative_);
    }
    derivative_ = d;
    const double cutoff = min_cutoff_hz + speed_coefficient * std::abs(d);
    const double tau = 1 / (2 * std::numbers::pi * std::max(cutoff, min_cutoff_floor_hz));
    const double alpha = 1 / (1 + tau / te);
    filtered_ = filtered_ ? *filtered_ + alpha * (v - *filtered_) : v;
    return *filtered_;
  }

private:
  std::optional<double> previous_raw_;
  std::optional<double> derivative_;
  std::optional<double> filtered_;
};

// Walks pointer samples forward once and keeps the position that the latest counting sample gave.
class HeldPointer {
public:
  explicit HeldPointer(const RecordedDisplay& display) : display_(display) {}
  void take(double x, double y) {
    const auto position = display_.normalise(x, y);
    seen_ = position.has_value();
    if (position) held_ = *position;
  }
  PointerTrackEntry entry() const { return {held_, seen_}; }

private:
  const RecordedDisplay& display_;
  NormalisedPoint held_;
  bool seen_ = false;
};

}  // namespace

double FrameGrid::time_of(uint64_t i) const { return std::min(static_cast<double>(i) / fps, duration_s); }

FrameGrid frame_grid(uint32_t frame_rate, double duration_s) {
  const uint32_t rate = frame_rate == 0 ? 1 : std::min(frame_rate, max_path_fps);
  const double fps = rate;
  return FrameGrid{.fps = fps, .frames = saturating_ceil_u64(duration_s * fps), .duration_s = duration_s};
}

std::vector<PointerTrackEntry> pointer_track(const RecordingMetadata& metadata, const PlanClock& clock,
                                             const FrameGrid& grid) {
  const RecordedDisplay display = RecordedDisplay::of(metadata);
  HeldPointer pointer(display);
  std::vector<PointerTrackEntry> track;
  track.reserve(grid.frames + 1);
  size_t next = 0;
  if (!metadata.frame_events.empty()) {
    const auto& samples = metadata.frame_events;
    for (uint64_t i = 0; i <= grid.frames; ++i) {
      for (; next < samples.size() && samples[next].frame_index <= i; ++next) {
        pointer.take(samples[next].mouse_x, samples[next].mouse_y);
      }
      track.push_back(pointer.entry());
    }
    return track;
  }
  const auto& events = metadata.events;
  for (uint64_t i = 0; i <= grid.frames; ++i) {
    const double frame_time = static_cast<double>(i) / grid.fps;
    for (; next < events.size() && event_time_seconds(clock.time_base, events[next].timestamp_ns) <= frame_time;
         ++next) {
      pointer.take(events[next].mouse_x, events[next].mouse_y);
    }
    track.push_back(pointer.entry());
  }
  return track;
}

void one_euro_smooth_path(std::vector<PointerTrackEntry>& track, double frame_interval_s) {
  const double te = std::max(frame_interval_s, min_interval_s);
  OneEuroAxis x_axis;
  OneEuroAxis y_axis;
  NormalisedPoint last_output;
  for (PointerTrackEntry& entry : track) {
    if (entry.seen) {
      last_output = {x_axis.filter(entry.position.x, te), y_axis.filter(entry.position.y, te)};
    }
    entry.position = last_output;
  }
}

}  // namespace pv::zoom
