#pragma once
// Stage 1 of the automatic zoom plan: the recorded left and right clicks become zoom segments.
// Pure functions; callable from any thread.

#include <optional>
#include <span>
#include <vector>

#include "zoom_plan/plan_clock.h"
#include "zoom_plan/recorded_display.h"
#include "zoom_plan/zoom_plan_types.h"

namespace pv::zoom {

// Zoom of every segment planned from clicks.
inline constexpr double click_zoom_level = 2.0;
// Clicks this close to the start, or to the end, are not worth a zoom that could barely start or settle.
inline constexpr double click_skip_start_s = 0.2;
inline constexpr double click_skip_end_s = 0.8;
// A click at most this long after the previous click of a group joins the group.
inline constexpr double click_group_gap_s = 2.5;
// The zoom starts this long before the first click, ends this long after the last one, and stops at least
// this long before the recording ends.
inline constexpr double click_lead_s = 0.3;
inline constexpr double click_tail_s = 2.5;
inline constexpr double click_end_margin_s = 0.2;

struct ClickSample {
  double t = 0;
  NormalisedPoint position;
};

// The clicks that count, sorted by time (equal times keep the events' order).
std::vector<ClickSample> click_samples(const RecordingMetadata& metadata, const PlanClock& clock);

// Clicks each within click_group_gap_s of the previous one form a group, however long the chain.
std::vector<std::vector<ClickSample>> group_clicks(const std::vector<ClickSample>& samples);

// The segment of one non-empty group, or nothing when it would be empty.
std::optional<ZoomSegment> auto_click_segment(double duration_s, std::span<const ClickSample> group);

// All three steps: the automatic segments in time order.
std::vector<ZoomSegment> plan_click_segments(const RecordingMetadata& metadata, const PlanClock& clock);

}  // namespace pv::zoom
