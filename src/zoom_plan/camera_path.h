#pragma once
// Stage 2 of the automatic zoom plan: one camera sample per output frame, from the zoom segments and the
// recorded pointer. The camera is a set of critically damped springs: it holds still while the pointer stays
// in a dead zone around the centre, follows it smoothly when it leaves, zooms in faster than it zooms out,
// and never shows anything outside the recording. Pure functions; callable from any thread.

#include <vector>

#include "zoom_plan/plan_clock.h"
#include "zoom_plan/pointer_track.h"
#include "zoom_plan/zoom_plan_types.h"

namespace pv::zoom {

inline constexpr double max_camera_zoom = 4.0;

// The path for these segments (segments that are empty or zoom out are ignored here); clock.duration_s > 0.
std::vector<CameraPathSample> plan_camera_path(const RecordingMetadata& metadata, const PlanClock& clock,
                                               const std::vector<ZoomSegment>& segments);

}  // namespace pv::zoom
