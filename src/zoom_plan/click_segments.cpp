#include "zoom_plan/click_segments.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "zoom_plan/plan_numeric.h"

namespace pv::zoom {

std::vector<ClickSample> click_samples(const RecordingMetadata& metadata, const PlanClock& clock) {
  const RecordedDisplay display = RecordedDisplay::of(metadata);
  const double last_start = clock.duration_s - click_skip_end_s;
  std::vector<ClickSample> samples;
  for (const InputEvent& event : metadata.events) {
    if (!is_click(event)) continue;
    const auto position = display.normalise(event.mouse_x, event.mouse_y);
    if (!position) continue;
    const double t = event_time_seconds(clock.time_base, event.timestamp_ns);
    if (!(t >= click_skip_start_s && t < last_start)) continue;
    samples.push_back({t, *position});
  }
  std::stable_sort(samples.begin(), samples.end(),
                   [](const ClickSample& a, const ClickSample& b) { return total_order_less(a.t, b.t); });
  return samples;
}

std::vector<std::vector<ClickSample>> group_clicks(const std::vector<ClickSample>& samples) {
  std::vector<std::vector<ClickSample>> groups;
  for (const ClickSample& sample : samples) {
    if (!groups.empty() && sample.t - groups.back().back().t <= click_group_gap_s) {
      groups.back().push_back(sample);
    } else {
      groups.push_back({sample});
    }
  }
  return groups;
}

std::optional<ZoomSegment> auto_click_segment(double duration_s, std::span<const ClickSample> group) {
  if (group.empty()) return std::nullopt;
  const double first = group.front().t;
  const double last = group.back().t;
  const double start = std::max(first - click_lead_s, 0.0);
  const double end = std::min(last + click_tail_s, std::max(duration_s - click_end_margin_s, start));
  if (!(start < end)) return std::nullopt;
  return ZoomSegment{
      .id = "auto-click-" + std::to_string(saturating_u64(round_half_away(first * 1000))),
      .start = start,
      .end = end,
      .x = group.front().position.x,
      .y = group.front().position.y,
      .zoom_level = click_zoom_level,
      .source = ZoomSegmentSource::click,
      .edited = false,
  };
}

std::vector<ZoomSegment> plan_click_segments(const RecordingMetadata& metadata, const PlanClock& clock) {
  std::vector<ZoomSegment> segments;
  for (const auto& group : group_clicks(click_samples(metadata, clock))) {
    if (auto segment = auto_click_segment(clock.duration_s, group)) segments.push_back(std::move(*segment));
  }
  return segments;
}

}  // namespace pv::zoom
