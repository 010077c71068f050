#include "export/rules/camera_state.h"

#include <algorithm>
#include <cmath>

namespace pv::export_rules {

ZoomState camera_state_at(double t, const std::vector<CameraPathSample>& path) {
  if (path.empty()) return {};
  const size_t n =
      static_cast<size_t>(std::upper_bound(path.begin(), path.end(), t,
                                           [](double v, const CameraPathSample& s) { return v < s.timestamp; }) -
                          path.begin());
  double zoom = 0;
  double x = 0;
  double y = 0;
  if (n == 0 || n == path.size()) {
    const CameraPathSample& s = n == 0 ? path.front() : path.back();
    zoom = s.zoom;
    x = s.x;
    y = s.y;
  } else {
    const CameraPathSample& a = path[n - 1];
    const CameraPathSample& b = path[n];
    const double u = std::clamp((t - a.timestamp) / std::fmax(b.timestamp - a.timestamp, 0.000001), 0.0, 1.0);
    zoom = a.zoom + (b.zoom - a.zoom) * u;
    x = a.x + (b.x - a.x) * u;
    y = a.y + (b.y - a.y) * u;
  }
  const float scale = std::fmax(static_cast<float>(zoom), 1.0f);
  const float half = 0.5f / scale;
  return {scale, std::clamp(static_cast<float>(x), half, 1.0f - half),
          std::clamp(static_cast<float>(y), half, 1.0f - half)};
}

}  // namespace pv::export_rules
