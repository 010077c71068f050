#include "export/compositor/uniforms.h"

#include <algorithm>

namespace pv::export_compositor {
namespace {

float clamp(float v, float lo, float hi) { return std::max(lo, std::min(hi, v)); }
float clamp01(float v) { return clamp(v, 0, 1); }
float at_least_one(uint32_t v) { return static_cast<float>(std::max<uint32_t>(v, 1)); }

// The cursor is 44 output pixels high at scale 1.5 on a 1080-line frame and grows with the frame's height.
constexpr float cursor_pixels_per_unit_scale = 44.0f / 1.5f;
constexpr float cursor_reference_lines = 1080;
constexpr float padding_limit = 0.35f;

}  // namespace

VideoRect video_rect(uint32_t output_width, uint32_t output_height, uint32_t video_width, uint32_t video_height,
                     float padding) {
  float p = clamp(padding, 0, padding_limit);
  float content_w = (1 - 2 * p) * static_cast<float>(output_width);
  float content_h = (1 - 2 * p) * static_cast<float>(output_height);
  float a = at_least_one(video_width) / at_least_one(video_height);
  float o = at_least_one(output_width) / at_least_one(output_height);
  if (o > a) return {a * content_h, content_h};
  return {content_w, content_w / a};
}

float cursor_height_pixels(float cursor_scale, uint32_t output_height) {
  return clamp(cursor_scale, 0.5f, 4.0f) * (at_least_one(output_height) / cursor_reference_lines) *
         cursor_pixels_per_unit_scale;
}

Uniforms build_uniforms(const FrameInputs& in) {
  const export_rules::RenderStyle& s = in.style;
  const float W = static_cast<float>(in.output_width), H = static_cast<float>(in.output_height);
  Uniforms u{};
  // A zoom scale of zero or less (or not a number) would divide by zero in the shader: it is drawn unzoomed.
  u.scale = in.zoom.scale > 0 ? in.zoom.scale : 1.0f;
  u.offset_x = in.zoom.offset_x;
  u.offset_y = in.zoom.offset_y;
  u.cursor_x = in.cursor.x;
  u.cursor_y = in.cursor.y;
  if (in.cursor.render) {
    VideoRect rect = video_rect(in.output_width, in.output_height, in.video_width, in.video_height, s.padding);
    float c = cursor_height_pixels(in.cursor.scale, in.output_height);
    u.cursor_scale_x = c / std::max(rect.width, 1.0f);
    u.cursor_scale_y = c / std::max(rect.height, 1.0f);
    u.cursor_opacity = clamp01(in.cursor.opacity);
  }
  u.style_padding = clamp(s.padding, 0, padding_limit);
  u.corner_radius = clamp(s.corner_radius / std::max(std::min(W, H), 1.0f), 0, 0.5f);
  u.background_r = clamp01(s.background_r);
  u.background_g = clamp01(s.background_g);
  u.background_b = clamp01(s.background_b);
  u.shadow_opacity = clamp01(s.shadow);
  u.source_aspect = static_cast<float>(in.video_width) / at_least_one(in.video_height);
  u.output_aspect = W / at_least_one(in.output_height);
  u.background_mode = s.background_mode;
  u.gradient_from_r = clamp01(s.gradient_from_r);
  u.gradient_from_g = clamp01(s.gradient_from_g);
  u.gradient_from_b = clamp01(s.gradient_from_b);
  u.gradient_to_r = clamp01(s.gradient_to_r);
  u.gradient_to_g = clamp01(s.gradient_to_g);
  u.gradient_to_b = clamp01(s.gradient_to_b);
  u.gradient_angle = s.gradient_angle;
  u.gradient_animated = clamp01(s.gradient_animated);
  u.gradient_speed = clamp(s.gradient_speed, 0, 2);
  // The animation clock advances 1/60 s per drawn frame whatever the export's frame rate.
  u.time_seconds = static_cast<float>(static_cast<double>(in.frame_counter) / 60.0);
  u.blur_amount = clamp01(s.blur_amount);
  u.dim_amount = clamp01(s.dim_amount);
  u.image_fit = s.image_fit;
  u.camera_enabled = s.camera_enabled ? 1.0f : 0.0f;
  u.camera_x = s.camera_x;
  u.camera_y = s.camera_y;
  u.camera_scale = s.camera_scale;
  u.camera_radius = s.camera_radius;
  u.camera_aspect = in.camera_aspect;
  u.cursor_style = in.cursor.shape <= 2 ? static_cast<float>(in.cursor.shape) : 0.0f;
  bool no_click = in.overlay.click_kind == ClickKind::none;
  u.click_x = no_click ? 0.5f : in.overlay.click_x;
  u.click_y = no_click ? 0.5f : in.overlay.click_y;
  u.click_progress = no_click ? -1.0f : clamp01(in.overlay.click_progress);
  u.click_style = in.overlay.click_kind == ClickKind::right ? 1.0f : 0.0f;
  u.shortcut_opacity = in.overlay.shortcut_label ? clamp01(in.overlay.shortcut_opacity) : 0.0f;
  u.crop_x = s.crop_x;
  u.crop_y = s.crop_y;
  u.crop_width = s.crop_width;
  u.crop_height = s.crop_height;
  u.subtitle_opacity = in.subtitle_shown ? 1.0f : 0.0f;
  u.motion_ratio = in.motion.ratio;
  u.motion_x = in.motion.x;
  u.motion_y = in.motion.y;
  u.cursor_motion_x = in.motion.cursor_x;
  u.cursor_motion_y = in.motion.cursor_y;
  return u;
}

}  // namespace pv::export_compositor
