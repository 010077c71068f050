#include "export/rules/motion_blur.h"

#include <algorithm>
#include <cmath>

namespace pv::export_rules {

ZoomMotion zoom_motion_blur(const ZoomState& current, const ZoomState& previous, bool enabled) {
  if (!enabled) return {};
  const float ratio = current.scale / std::fmax(previous.scale, 1.0f);
  const float change = std::abs(ratio - 1.0f) + std::abs(current.offset_x - previous.offset_x) +
                       std::abs(current.offset_y - previous.offset_y);
  if (!(change >= kMinMotion && change <= kMaxZoomChange)) return {};
  return {ratio, previous.offset_x - current.offset_x * ratio, previous.offset_y - current.offset_y * ratio};
}

float cursor_motion_factor(float current_x, float current_y, float previous_x, float previous_y, float fps,
                           float strength) {
  const float d = std::hypot(previous_x - current_x, previous_y - current_y);
  if (!(d >= kMinMotion && d <= kMaxCursorStep)) return 0.0f;
  return std::min(0.02f / d, std::clamp(strength, 0.0f, 1.0f) * fps / 60.0f);
}

CursorMotion cursor_motion_blur(float current_x, float current_y, float previous_x, float previous_y, float fps,
                                float strength) {
  const float k = cursor_motion_factor(current_x, current_y, previous_x, previous_y, fps, strength);
  if (k == 0.0f) return {};
  return {(previous_x - current_x) * k, (previous_y - current_y) * k};
}

}  // namespace pv::export_rules
