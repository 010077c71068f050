#pragma once
// The look of an export as the renderer takes it: a flat record with every default filled in. A
// default-constructed RenderStyle is what an export without a style configuration is drawn with.

#include <cstdint>

namespace pv::export_rules {

enum class BackgroundMode : uint8_t { solid = 0, gradient = 1, blur = 2, image = 3 };

struct RenderStyle {
  float padding = 0;        // fraction of the canvas on each side
  float corner_radius = 0;  // output pixels
  float background_r = 0, background_g = 0, background_b = 0;
  float shadow = 0;
  float background_mode = 0;  // BackgroundMode as a float; the shader compares it with 0.5, 1.5, 2.5
  float gradient_from_r = 0, gradient_from_g = 0, gradient_from_b = 0;
  float gradient_to_r = 0, gradient_to_g = 0, gradient_to_b = 0;
  float gradient_angle = 135;  // degrees: 0 left to right, 90 top to bottom
  float gradient_animated = 0;
  float gradient_speed = 0.15f;
  float blur_amount = 0;
  float dim_amount = 0;
  float image_fit = 0;  // 0 cover, 1 contain
  float camera_x = 0.75f, camera_y = 0.7f, camera_scale = 0.18f, camera_radius = 0.08f;
  float crop_x = 0, crop_y = 0, crop_width = 1, crop_height = 1;
  float motion_blur_strength = 0.35f;
  bool camera_enabled = false;
  bool motion_blur = false;
};

// The name the per-frame style goes by in the renderer's interface.
using CompositorStyle = RenderStyle;

}  // namespace pv::export_rules
