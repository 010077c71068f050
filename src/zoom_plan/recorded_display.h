#pragma once
// The recorded display rectangle in desktop pixels, and pointer positions as fractions of it
// (0 = left or top edge, 1 = right or bottom edge). Pure; callable from any thread.

#include <optional>

#include "zoom_plan/zoom_plan_types.h"

namespace pv::zoom {

struct NormalisedPoint {
  double x = 0.5;
  double y = 0.5;
  bool operator==(const NormalisedPoint&) const = default;
};

struct RecordedDisplay {
  double origin_x = 0;
  double origin_y = 0;
  double width = 0;
  double height = 0;

  // The captured rectangle; without a size in points, the video size divided by the scale factor.
  static RecordedDisplay of(const RecordingMetadata& metadata);

  // The point as fractions of the display, or nothing when it is not finite or lies outside (the right and
  // bottom edges themselves are outside) or the display has no area.
  std::optional<NormalisedPoint> normalise(double x, double y) const;
};

// The centre that keeps a window of 1/zoom of the recording inside it: (0.5, 0.5) at zoom 1 or less.
NormalisedPoint clamped_centre(double x, double y, double zoom);

}  // namespace pv::zoom
