#pragma once
// Motion blur terms from one frame to the next: the zoom's (how the previous frame mapped each pixel) and the
// cursor's trail. Pure functions of two frames' states.

#include "compositor/frame_state.h"

namespace pv::compositor {

struct ZoomMotion {
  float ratio = 1;
  float x = 0, y = 0;
};

// A still zoom (change below 1e-5) or a jump (above 0.1, such as a cut) gives no blur.
ZoomMotion zoom_motion_blur(const ZoomState& current, const ZoomState& previous, bool enabled);

struct CursorMotion {
  float x = 0, y = 0;  // source uv, from the current position back along the path
};

CursorMotion cursor_motion_blur(float current_x, float current_y, float previous_x, float previous_y, float fps,
                                float strength);

}  // namespace pv::compositor
