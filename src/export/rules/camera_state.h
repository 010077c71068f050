#pragma once
// The zoom of one frame from the camera path of the zoom plan. Pure function; callable from any thread.

#include <vector>

#include "records/project.h"

namespace pv::export_rules {

using records::CameraPathSample;

// scale >= 1; offset_x, offset_y: the centre of the zoomed view in normalised source coordinates.
struct ZoomState {
  float scale = 1.0f;
  float offset_x = 0.5f;
  float offset_y = 0.5f;
  bool operator==(const ZoomState&) const = default;
};

// Linear interpolation on the path (sorted by ascending timestamp, source seconds), held at both ends; the
// centre is clamped so the zoomed view stays inside the source frame.
ZoomState camera_state_at(double t, const std::vector<CameraPathSample>& path);

}  // namespace pv::export_rules
