#include "export/compositor/frame_clock.h"

#include <algorithm>

#include "export/rules/motion_blur.h"

namespace pv::export_compositor {

void FrameClock::set_output_size(uint32_t width, uint32_t height) {
  output_width_ = video_width_ = width;
  output_height_ = video_height_ = height;
}

void FrameClock::set_video_size(uint32_t width, uint32_t height) {
  video_width_ = std::max(width, 1u);
  video_height_ = std::max(height, 1u);
}

void FrameClock::zoom_motion_blur(const ZoomState& current, const ZoomState& previous, bool enabled) {
  const export_rules::ZoomMotion m = export_rules::zoom_motion_blur(current, previous, enabled);
  motion_.ratio = m.ratio;
  motion_.x = m.x;
  motion_.y = m.y;
}

void FrameClock::cursor_motion_blur(float current_x, float current_y, float previous_x, float previous_y, float fps,
                                    float strength) {
  const export_rules::CursorMotion m =
      export_rules::cursor_motion_blur(current_x, current_y, previous_x, previous_y, fps, strength);
  motion_.cursor_x = m.x;
  motion_.cursor_y = m.y;
}

FrameInputs FrameClock::frame_inputs(const ZoomState& zoom, const CursorDraw& cursor, const OverlayState& overlay,
                                     const export_rules::RenderStyle& style, bool subtitle_shown,
                                     float camera_aspect) const {
  FrameInputs in;
  in.output_width = output_width_;
  in.output_height = output_height_;
  in.video_width = video_width_;
  in.video_height = video_height_;
  in.zoom = zoom;
  in.cursor = cursor;
  in.overlay = overlay;
  in.style = style;
  in.subtitle_shown = subtitle_shown;
  in.camera_aspect = camera_aspect;
  in.frame_counter = frame_counter_;
  in.motion = motion_;
  return in;
}

}  // namespace pv::export_compositor
