#pragma once
// The plan's duration and the event time rule shared by the click segments and the camera path.
// Pure functions; callable from any thread.
//
// Event stamps arrive either counted from the start of the recording or on an absolute clock (Unix
// nanoseconds). The time base tells which, and which stamp is time zero. Some recordings carry stamps and a
// first-frame time that differ by the factor 1e9 / 24e6 (a 24 MHz tick against nanoseconds); the rule
// undoes that factor in either direction.

#include <cstdint>
#include <optional>
#include <vector>

#include "common/error.h"
#include "zoom_plan/zoom_plan_types.h"

namespace pv::zoom {

// Plans longer than this are refused: the path holds one sample per frame, and a day at 240 fps is already
// about 21 million samples. It also bounds a duration taken from absolute stamps by mistake.
inline constexpr double max_plan_seconds = 24.0 * 60 * 60;

// 1e9 / 24e6: the factor between a 24 MHz tick and a nanosecond.
inline constexpr double tick_factor = 41.666666666666664;

struct EventTimeBase {
  bool absolute = false;
  uint64_t base = 0;  // time zero, in the unit of the event stamps (before any rescale)
  bool rescale = false;
  bool operator==(const EventTimeBase&) const = default;
};

// duration_ns: the known length of the recording; stamps beyond it by more than a second are absolute.
EventTimeBase event_time_base(const std::vector<InputEvent>& events, std::optional<uint64_t> first_frame_pts,
                              uint64_t duration_ns);

// Seconds from the start of the recording of one event stamp (never negative).
double event_time_seconds(const EventTimeBase& time_base, uint64_t timestamp_ns);

struct PlanClock {
  double duration_s = 0;  // D; 0 means an empty plan
  EventTimeBase time_base;
};

// D and the time base. D is precise_duration (at or below 0 taken as 0) or, without it, the time of the
// latest event by the event time rule. Fails only for a plan longer than max_plan_seconds.
Result<PlanClock> plan_clock(const RecordingMetadata& metadata);

}  // namespace pv::zoom
