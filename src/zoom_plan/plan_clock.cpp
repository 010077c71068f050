#include "zoom_plan/plan_clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "zoom_plan/plan_numeric.h"

namespace pv::zoom {
namespace {

constexpr uint64_t ns_per_second = 1'000'000'000;
constexpr double ns_per_second_f = 1e9;
// A stamp this far past the known duration cannot count from the start of the recording.
constexpr uint64_t absolute_margin_ns = ns_per_second;
// Stamps and base that differ by a factor in this range are taken to differ by tick_factor.
constexpr double tick_ratio_low = 40;
constexpr double tick_ratio_high = 43;

bool is_tick_ratio(double ratio) { return ratio >= tick_ratio_low && ratio < tick_ratio_high; }

std::string too_long_message(double duration_s) {
  char seconds[64];
  std::snprintf(seconds, sizeof seconds, "%.1f", duration_s);
  return std::string("Recording is too long for an automatic zoom plan: ") + seconds + " s is more than 24 hours";
}

}  // namespace

EventTimeBase event_time_base(const std::vector<InputEvent>& events, std::optional<uint64_t> first_frame_pts,
                              uint64_t duration_ns) {
  EventTimeBase time_base;
  if (events.empty()) return time_base;
  const auto [smallest, largest] =
      std::minmax_element(events.begin(), events.end(),
                          [](const InputEvent& a, const InputEvent& b) { return a.timestamp_ns < b.timestamp_ns; });
  time_base.absolute = largest->timestamp_ns > saturating_add(duration_ns, absolute_margin_ns);
  time_base.base = first_frame_pts.value_or(smallest->timestamp_ns);
  const double ratio =
      time_base.base == 0 ? 0.0 : static_cast<double>(largest->timestamp_ns) / static_cast<double>(time_base.base);
  time_base.rescale = time_base.absolute && is_tick_ratio(ratio);
  return time_base;
}

double event_time_seconds(const EventTimeBase& time_base, uint64_t timestamp_ns) {
  if (!time_base.absolute) return static_cast<double>(timestamp_ns) / ns_per_second_f;
  const uint64_t base = time_base.base;
  const bool base_times_ten_fits = base <= u64_max / 10;
  if (time_base.rescale && base_times_ten_fits && base * 10 < timestamp_ns) {
    // The stamps run tick_factor faster than the base: bring them onto the base's clock, measure from the
    // base, and turn the base's ticks back into seconds.
    const uint64_t v = saturating_u64(static_cast<double>(timestamp_ns) / tick_factor);
    const uint64_t ticks = v < base ? 0 : v - base;
    return static_cast<double>(ticks) * tick_factor / ns_per_second_f;
  }
  uint64_t v = timestamp_ns;
  if (timestamp_ns != 0 && is_tick_ratio(static_cast<double>(base) / static_cast<double>(timestamp_ns))) {
    v = saturating_u64(static_cast<double>(timestamp_ns) * tick_factor);
  }
  const uint64_t since_base = v < base ? 0 : v - base;
  return static_cast<double>(since_base) / ns_per_second_f;
}

Result<PlanClock> plan_clock(const RecordingMetadata& metadata) {
  PlanClock clock;
  if (metadata.precise_duration) {
    // NaN counts as no duration, like a negative one.
    const double d = *metadata.precise_duration;
    clock.duration_s = d > 0 ? d : 0;
    if (clock.duration_s > max_plan_seconds) return Error(too_long_message(clock.duration_s));
    clock.time_base = event_time_base(metadata.events, metadata.first_frame_pts,
                                      saturating_ceil_u64(clock.duration_s * ns_per_second_f));
    return clock;
  }
  if (metadata.events.empty()) return clock;
  // Without a known duration, a stamp is absolute when it lies past the longest plan we accept; the duration
  // is then the latest event measured from the base, never the raw stamp of an absolute clock.
  const uint64_t longest_plan_ns = static_cast<uint64_t>(max_plan_seconds) * ns_per_second;
  clock.time_base = event_time_base(metadata.events, metadata.first_frame_pts, longest_plan_ns);
  uint64_t latest = 0;
  for (const InputEvent& event : metadata.events) latest = std::max(latest, event.timestamp_ns);
  clock.duration_s = event_time_seconds(clock.time_base, latest);
  if (clock.duration_s > max_plan_seconds) return Error(too_long_message(clock.duration_s));
  return clock;
}

}  // namespace pv::zoom
