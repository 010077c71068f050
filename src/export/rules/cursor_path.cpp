#include "export/rules/cursor_path.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "export/rules/saturating.h"

namespace pv::export_rules {
namespace {

// The index of the sample nearest to frame k: an exact match wins, else the later neighbour when strictly
// nearer, else the earlier one.
size_t nearest_sample(const std::vector<SmoothedCursorSample>& path, uint64_t k) {
  const auto it = std::lower_bound(path.begin(), path.end(), k,
                                   [](const SmoothedCursorSample& s, uint64_t v) { return s.frame_index < v; });
  if (it == path.begin()) return 0;
  if (it == path.end()) return path.size() - 1;
  const size_t later = static_cast<size_t>(it - path.begin());
  if (it->frame_index == k) return later;
  const uint64_t to_later = it->frame_index - k;
  const uint64_t to_earlier = k - path[later - 1].frame_index;
  return to_later < to_earlier ? later : later - 1;
}

}  // namespace

std::vector<SmoothedCursorSample> smooth_cursor_path(const std::vector<FrameEvent>& frame_events,
                                                     uint32_t recording_frame_rate, float smoothing,
                                                     bool hide_when_idle) {
  std::vector<FrameEvent> events = frame_events;
  std::stable_sort(events.begin(), events.end(),
                   [](const FrameEvent& a, const FrameEvent& b) { return a.frame_index < b.frame_index; });
  const size_t n = events.size();
  if (n == 0) return {};

  const double alpha = 1.0 - kMaxSmoothingPull * static_cast<double>(std::clamp(smoothing, 0.0f, 1.0f));
  std::vector<double> fx(n), fy(n), bx(n), by(n);
  fx[0] = events[0].mouse_x;
  fy[0] = events[0].mouse_y;
  for (size_t i = 1; i < n; ++i) {
    fx[i] = fx[i - 1] + alpha * (events[i].mouse_x - fx[i - 1]);
    fy[i] = fy[i - 1] + alpha * (events[i].mouse_y - fy[i - 1]);
  }
  bx[n - 1] = events[n - 1].mouse_x;
  by[n - 1] = events[n - 1].mouse_y;
  for (size_t i = n - 1; i-- > 0;) {
    bx[i] = bx[i + 1] + alpha * (events[i].mouse_x - bx[i + 1]);
    by[i] = by[i + 1] + alpha * (events[i].mouse_y - by[i + 1]);
  }

  const uint64_t rate = std::max<uint32_t>(recording_frame_rate, 1);
  const uint64_t fade_frames = std::max<uint64_t>(static_cast<uint64_t>(std::llround(rate * 0.25)), 1);
  uint64_t last_move = events[0].frame_index;

  std::vector<SmoothedCursorSample> out(n);
  for (size_t i = 0; i < n; ++i) {
    const FrameEvent& e = events[i];
    if (i > 0 &&
        std::hypot(e.mouse_x - events[i - 1].mouse_x, e.mouse_y - events[i - 1].mouse_y) >= kCursorWakeDistance) {
      last_move = e.frame_index;
    }
    float opacity = 1.0f;
    if (hide_when_idle) {
      const uint64_t idle = e.frame_index > last_move ? e.frame_index - last_move : 0;
      const uint64_t over = idle > rate ? idle - rate : 0;
      opacity = std::clamp(1.0f - static_cast<float>(over) / static_cast<float>(fade_frames), 0.0f, 1.0f);
    }
    out[i] = {e.frame_index, (fx[i] + bx[i]) / 2, (fy[i] + by[i]) / 2, opacity, static_cast<uint8_t>(e.cursor_type)};
  }
  return out;
}

CursorState cursor_state_at(const RecordingMetadata& metadata, const std::vector<SmoothedCursorSample>& path, double t,
                            uint64_t k, int32_t sync_offset_ms) {
  const CursorState fallback{};
  float width = 0;
  float height = 0;
  if (metadata.display_points_width > 0) {
    width = static_cast<float>(metadata.display_points_width);
    height = static_cast<float>(metadata.display_points_height);
  } else if (metadata.screen_width != 0 && metadata.screen_height != 0 && metadata.scale_factor != 0) {
    width = static_cast<float>(metadata.screen_width / metadata.scale_factor);
    height = static_cast<float>(metadata.screen_height / metadata.scale_factor);
  } else {
    return fallback;
  }
  if (width == 0 || height == 0) return fallback;
  const float origin_x = static_cast<float>(metadata.display_origin_x);
  const float origin_y = static_cast<float>(metadata.display_origin_y);

  if (!path.empty()) {
    const SmoothedCursorSample& s = path[nearest_sample(path, k)];
    return {(static_cast<float>(s.x) - origin_x) / width, (static_cast<float>(s.y) - origin_y) / height, s.shape,
            s.opacity};
  }

  const std::vector<InputEvent>& events = metadata.events;
  if (events.empty()) return fallback;
  // Unsigned wrapping arithmetic, so a negative offset works against any base.
  const uint64_t base = metadata.first_frame_pts.value_or(metadata.start_time_ns);
  const uint64_t target = saturating_u64(t * kNanosPerSecond) +
                          static_cast<uint64_t>(static_cast<int64_t>(sync_offset_ms) * 1'000'000) + base;
  const auto after = std::lower_bound(events.begin(), events.end(), target,
                                      [](const InputEvent& e, uint64_t v) { return e.timestamp_ns < v; });
  double x = 0;
  double y = 0;
  if (after == events.begin()) {
    x = events.front().mouse_x;
    y = events.front().mouse_y;
  } else if (after == events.end()) {
    x = events.back().mouse_x;
    y = events.back().mouse_y;
  } else {
    const InputEvent& a = *(after - 1);
    const InputEvent& b = *after;
    if (a.timestamp_ns == b.timestamp_ns) {
      x = a.mouse_x;
      y = a.mouse_y;
    } else {
      const double u = std::min(
          static_cast<double>(target - a.timestamp_ns) / static_cast<double>(b.timestamp_ns - a.timestamp_ns), 1.0);
      x = a.mouse_x + (b.mouse_x - a.mouse_x) * u;
      y = a.mouse_y + (b.mouse_y - a.mouse_y) * u;
    }
  }
  return {(static_cast<float>(x) - origin_x) / width, (static_cast<float>(y) - origin_y) / height, 0, 1.0f};
}

}  // namespace pv::export_rules
