#pragma once
// The motion-blur factors of a frame: how the zoomed view and the cursor moved since the previous frame.
// The renderer keeps the results in its uniforms. Pure functions; callable from any thread.

#include "export/rules/camera_state.h"

namespace pv::export_rules {

// The zoom's change between frames: zoomed x ratio + (x, y) is where the previous frame sampled the same pixel.
struct ZoomMotion {
  float ratio = 1.0f;
  float x = 0.0f;
  float y = 0.0f;
  bool operator==(const ZoomMotion&) const = default;
};

// The cursor's blur vector in source uv, pointing from the current position back along the path.
struct CursorMotion {
  float x = 0.0f;
  float y = 0.0f;
  bool operator==(const CursorMotion&) const = default;
};

// Changes below this are a still view, above the upper bound a jump (a cut): neither is blurred.
inline constexpr float kMinMotion = 0.00001f;
inline constexpr float kMaxZoomChange = 0.1f;
inline constexpr float kMaxCursorStep = 0.1f;

ZoomMotion zoom_motion_blur(const ZoomState& current, const ZoomState& previous, bool enabled);

// k = min(0.02 / d, clamp(strength, 0, 1) x fps / 60) for a step d within the blurred range, else 0.
float cursor_motion_factor(float current_x, float current_y, float previous_x, float previous_y, float fps,
                           float strength);

CursorMotion cursor_motion_blur(float current_x, float current_y, float previous_x, float previous_y, float fps,
                                float strength);

}  // namespace pv::export_rules
