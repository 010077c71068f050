#include "zoom_plan/camera_path.h"

#include <algorithm>
#include <cmath>

#include "zoom_plan/plan_numeric.h"

namespace pv::zoom {
namespace {

// The camera aims at where the pointer will be this soon, to hide the springs' lag.
constexpr double look_ahead_s = 0.06;
// A pointer not seen for this long no longer steers (or starts) a click zoom.
constexpr double pointer_recent_s = 0.25;
// For this long after a click segment starts, the camera holds the click's point instead of the pointer;
// also the pointer distance at which the settle time is shortest.
constexpr double fixed_target_s = 0.3;
constexpr double distance_scale = 0.3;
// Dead zone and full-follow zone, as fractions of the half window.
constexpr double dead_zone_fraction = 0.72;
constexpr double follow_zone_fraction = 0.92;
constexpr double min_follow_band = 0.000001;
// The goal moves this share of the way from the dead zone's edge towards the pointer.
constexpr double goal_share = 0.35;
// Settle time of the centre springs: slowest, reduction at full distance, floor.
constexpr double slow_settle_s = 0.36;
constexpr double settle_reduction_s = 0.18;
constexpr double min_settle_s = 0.001;
constexpr double settle_to_rate = 4.0;  // omega = 4 / settle time
// Zoom spring rates: in faster than out.
constexpr double zoom_in_rate = 12.5;
constexpr double zoom_out_rate = 8.0;
// Below this zoom the output centre is within 0.0003 of the middle, so the camera may jump unseen.
constexpr double jump_zoom = 1.0005;

struct Spring {
  double position = 0;
  double velocity = 0;

  // One step of a critically damped spring towards the target; returns the unclamped new position.
  void step(double target, double rate, double dt) {
    const double decay = std::exp(-rate * dt);
    const double e = position - target;
    const double q = (rate * e + velocity) * dt;
    position = (e + q) * decay + target;
    velocity = (velocity - q * rate) * decay;
  }
};

std::vector<ZoomSegment> segments_for_path(const std::vector<ZoomSegment>& segments) {
  std::vector<ZoomSegment> kept;
  for (const ZoomSegment& segment : segments) {
    if (segment.end > segment.start && segment.zoom_level >= 1) kept.push_back(segment);
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const ZoomSegment& a, const ZoomSegment& b) { return total_order_less(a.start, b.start); });
  return kept;
}

// Where the centre should go on one axis when it follows a pointer at u: nowhere inside the dead zone, then
// a smoothstep towards a goal between the dead zone's edge and the pointer.
double follow_target(double c, double u, double half) {
  const double dead = dead_zone_fraction * half;
  const double off = std::abs(u - c);
  if (off <= dead) return c;
  const double edge = u - std::copysign(dead, u - c);
  const double goal = edge + goal_share * (u - edge);
  const double band = std::max(follow_zone_fraction * half - dead, min_follow_band);
  const double s = std::clamp((off - dead) / band, 0.0, 1.0);
  return c + (goal - c) * s * s * (3 - 2 * s);
}

}  // namespace

std::vector<CameraPathSample> plan_camera_path(const RecordingMetadata& metadata, const PlanClock& clock,
                                               const std::vector<ZoomSegment>& segments) {
  const FrameGrid grid = frame_grid(metadata.frame_rate, clock.duration_s);
  std::vector<PointerTrackEntry> track = pointer_track(metadata, clock, grid);
  one_euro_smooth_path(track, grid.interval());
  const std::vector<ZoomSegment> path_segments = segments_for_path(segments);
  const auto look_ahead = static_cast<uint64_t>(round_half_away(look_ahead_s * grid.fps));
  const double dt = grid.interval();

  Spring cx;
  Spring cy;
  if (!path_segments.empty()) {
    const ZoomSegment& first = path_segments.front();
    const NormalisedPoint centre = clamped_centre(first.x, first.y, first.zoom_level);
    cx.position = centre.x;
    cy.position = centre.y;
  } else {
    cx.position = cy.position = 0.5;
  }
  Spring zoom{1.0, 0};
  size_t cursor = 0;
  double last_seen = 0;
  bool ever_seen = false;

  std::vector<CameraPathSample> path;
  path.reserve(grid.frames + 1);
  for (uint64_t i = 0; i <= grid.frames; ++i) {
    const double t = grid.time_of(i);

    while (cursor < path_segments.size() && path_segments[cursor].end < t) ++cursor;
    const ZoomSegment* active = nullptr;
    if (cursor < path_segments.size()) {
      const ZoomSegment& next = path_segments[cursor];
      if (next.start <= t) {
        active = &next;
      } else if (zoom.position <= jump_zoom) {
        const NormalisedPoint centre = clamped_centre(next.x, next.y, next.zoom_level);
        cx = {centre.x, 0};
        cy = {centre.y, 0};
      }
    }

    NormalisedPoint pointer = track[i].position;
    bool recent = false;
    if (track[i].seen) {
      recent = true;
      last_seen = t;
      ever_seen = true;
    } else {
      recent = ever_seen && t - last_seen <= pointer_recent_s;
    }

    double tx = cx.position;
    double ty = cy.position;
    double target_zoom = 1.0;
    double settle = slow_settle_s;
    if (active) {
      const uint64_t ahead = std::min(i + look_ahead, grid.frames);
      if (track[ahead].seen) pointer = track[ahead].position;
      const bool manual = active->source == ZoomSegmentSource::manual;
      if (recent || manual) {
        target_zoom = std::min(max_camera_zoom, std::max(1.0, active->zoom_level));
        if (manual || t <= active->start + fixed_target_s) {
          const NormalisedPoint centre = clamped_centre(active->x, active->y, active->zoom_level);
          tx = centre.x;
          ty = centre.y;
        } else if (target_zoom <= 1) {
          tx = ty = 0.5;
        } else {
          const double half = 0.5 / target_zoom;
          tx = follow_target(cx.position, pointer.x, half);
          ty = follow_target(cy.position, pointer.y, half);
        }
        const double dist = std::hypot(cx.position - pointer.x, cy.position - pointer.y);
        settle = std::max(slow_settle_s - settle_reduction_s * std::min(1.0, dist / distance_scale), min_settle_s);
      }
    }

    const double rate = settle_to_rate / settle;
    cx.step(tx, rate, dt);
    cy.step(ty, rate, dt);

    zoom.step(target_zoom, target_zoom > zoom.position ? zoom_in_rate : zoom_out_rate, dt);
    if (zoom.position < 1) zoom = {1.0, 0};  // never zoom out past the whole recording, nor bounce off it

    const double out_zoom = std::min(max_camera_zoom, zoom.position);
    const NormalisedPoint centre = clamped_centre(cx.position, cy.position, out_zoom);
    path.push_back({.timestamp = t, .zoom = out_zoom, .x = centre.x, .y = centre.y});
  }
  return path;
}

}  // namespace pv::zoom
