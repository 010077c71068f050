#include "zoom_plan/recorded_display.h"

#include <algorithm>
#include <cmath>

namespace pv::zoom {
namespace {

// fmax, not std::max: a NaN scale factor must fall back to 1 rather than poison the size.
double points_extent(double points, uint32_t pixels, double scale_factor) {
  if (points > 0) return points;
  return static_cast<double>(pixels) / std::fmax(scale_factor, 1.0);
}

}  // namespace

RecordedDisplay RecordedDisplay::of(const RecordingMetadata& metadata) {
  return RecordedDisplay{
      .origin_x = metadata.display_origin_x,
      .origin_y = metadata.display_origin_y,
      .width = points_extent(metadata.display_points_width, metadata.screen_width, metadata.scale_factor),
      .height = points_extent(metadata.display_points_height, metadata.screen_height, metadata.scale_factor),
  };
}

std::optional<NormalisedPoint> RecordedDisplay::normalise(double x, double y) const {
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  if (!(width > 0) || !(height > 0)) return std::nullopt;
  if (!(x >= origin_x && x < origin_x + width)) return std::nullopt;
  if (!(y >= origin_y && y < origin_y + height)) return std::nullopt;
  return NormalisedPoint{(x - origin_x) / width, (y - origin_y) / height};
}

NormalisedPoint clamped_centre(double x, double y, double zoom) {
  if (zoom <= 1) return {0.5, 0.5};
  const double half = 0.5 / zoom;
  return {std::clamp(x, half, 1 - half), std::clamp(y, half, 1 - half)};
}

}  // namespace pv::zoom
