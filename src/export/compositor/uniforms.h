#pragma once
// The compositor shader's uniform block and how one frame's state fills it. Pure: no GPU here.

#include <cstdint>

#include "export/compositor/frame_state.h"
#include "export/rules/render_style.h"

namespace pv::export_compositor {

// 54 consecutive 32-bit floats (std140 packs scalar floats 4 bytes apart), in the shader's order.
struct Uniforms {
  float scale, offset_x, offset_y;
  float cursor_x, cursor_y, cursor_scale_x, cursor_scale_y;
  float style_padding, corner_radius;
  float background_r, background_g, background_b;
  float shadow_opacity, source_aspect, output_aspect, background_mode;
  float gradient_from_r, gradient_from_g, gradient_from_b;
  float gradient_to_r, gradient_to_g, gradient_to_b;
  float gradient_angle, gradient_animated, gradient_speed, time_seconds;
  float blur_amount, dim_amount, image_fit;
  float camera_enabled, camera_x, camera_y, camera_scale, camera_radius, camera_aspect;
  float cursor_style, cursor_opacity;
  float click_x, click_y, click_progress, click_style;
  float shortcut_opacity;
  float crop_x, crop_y, crop_width, crop_height;
  float subtitle_opacity;
  float motion_ratio, motion_x, motion_y;
  float cursor_motion_x, cursor_motion_y;
  float motion_padding_x, motion_padding_y;
};
static_assert(sizeof(Uniforms) == 216, "the shader's block is 54 floats");

// Zoom motion blur and cursor trail of the frame being drawn.
struct MotionState {
  float ratio = 1;
  float x = 0, y = 0;
  float cursor_x = 0, cursor_y = 0;
};

struct FrameInputs {
  uint32_t output_width = 0, output_height = 0;
  uint32_t video_width = 0, video_height = 0;
  ZoomState zoom;
  CursorDraw cursor;
  OverlayState overlay;
  export_rules::RenderStyle style;
  bool subtitle_shown = false;  // a subtitle frame is given and a subtitle font was loaded
  float camera_aspect = 1;
  uint64_t frame_counter = 0;  // frames drawn before this one
  MotionState motion;
};

// Width and height in output pixels of the video rectangle: the largest rectangle of the video's aspect inside the
// padded content box.
struct VideoRect {
  float width, height;
};
VideoRect video_rect(uint32_t output_width, uint32_t output_height, uint32_t video_width, uint32_t video_height,
                     float padding);

// Height in output pixels of the drawn cursor cell: 44 px at cursor scale 1.5 on 1080 lines.
float cursor_height_pixels(float cursor_scale, uint32_t output_height);

Uniforms build_uniforms(const FrameInputs& in);

}  // namespace pv::export_compositor
