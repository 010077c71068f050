#include "compositor/motion.h"

#include <algorithm>
#include <cmath>

namespace pv::compositor {
namespace {
// Below this the frames count as the same; above the upper bound the change is a jump, not motion.
constexpr float still_threshold = 0.00001f;
constexpr float jump_threshold = 0.1f;
// The trail never reaches further back than 0.02 source uv.
constexpr float longest_trail = 0.02f;
}  // namespace

ZoomMotion zoom_motion_blur(const ZoomState& current, const ZoomState& previous, bool enabled) {
  if (!enabled) return {};
  float ratio = current.scale / std::max(previous.scale, 1.0f);
  float change = std::fabs(ratio - 1) + std::fabs(current.offset_x - previous.offset_x) +
                 std::fabs(current.offset_y - previous.offset_y);
  if (!(change >= still_threshold && change <= jump_threshold)) return {};
  return {ratio, previous.offset_x - current.offset_x * ratio, previous.offset_y - current.offset_y * ratio};
}

CursorMotion cursor_motion_blur(float current_x, float current_y, float previous_x, float previous_y, float fps,
                                float strength) {
  float dx = previous_x - current_x, dy = previous_y - current_y;
  float d = std::sqrt(dx * dx + dy * dy);
  if (!(d >= still_threshold && d <= jump_threshold)) return {};
  float k = std::min(longest_trail / d, std::max(0.0f, std::min(1.0f, strength)) * fps / 60.0f);
  return {dx * k, dy * k};
}

}  // namespace pv::compositor
