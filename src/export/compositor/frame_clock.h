#pragma once
// What both renderers (the GL one and the CPU one) keep from frame to frame: the output and video sizes, the
// motion blur of the frame being drawn, the animation clock, and the inputs of the uniforms a frame is drawn
// with. Pure: no drawing here.

#include <cstdint>

#include "export/compositor/frame_state.h"
#include "export/rules/render_style.h"
#include "export/compositor/uniforms.h"

namespace pv::export_compositor {

class FrameClock {
public:
  uint32_t output_width() const { return output_width_; }
  uint32_t output_height() const { return output_height_; }
  uint32_t video_width() const { return video_width_; }
  uint32_t video_height() const { return video_height_; }
  uint64_t frame_counter() const { return frame_counter_; }
  const MotionState& motion() const { return motion_; }

  // A zero side counts as 1.
  void set_video_size(uint32_t width, uint32_t height);
  // Starts the animation clock at a later frame (the one-frame tool draws frame n of an export).
  void set_frame_counter(uint64_t frames) { frame_counter_ = frames; }
  void zoom_motion_blur(const ZoomState& current, const ZoomState& previous, bool enabled);
  void cursor_motion_blur(float current_x, float current_y, float previous_x, float previous_y, float fps,
                          float strength);

protected:
  // The output size; the video's is taken to be the same until set_video_size.
  void set_output_size(uint32_t width, uint32_t height);
  FrameInputs frame_inputs(const ZoomState& zoom, const CursorDraw& cursor, const OverlayState& overlay,
                           const export_rules::RenderStyle& style, bool subtitle_shown, float camera_aspect) const;

  uint32_t output_width_ = 0, output_height_ = 0;
  uint32_t video_width_ = 0, video_height_ = 0;
  MotionState motion_;
  uint64_t frame_counter_ = 0;
};

}  // namespace pv::export_compositor
