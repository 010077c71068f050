#include "export/rules/background_style.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace pv::export_rules {
namespace {

float clamp(float v, float low, float high) { return std::max(low, std::min(high, v)); }

bool equals_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The defaults of everything the front end may leave out.
constexpr float default_gradient_angle = 135;
constexpr float default_gradient_speed = 0.15f;
constexpr float default_camera_x = 0.75f, default_camera_y = 0.7f;
constexpr float default_camera_scale = 0.18f, default_camera_radius = 0.08f;
constexpr float default_motion_blur_strength = 0.35f;
constexpr float max_padding = 0.35f;
constexpr float max_gradient_speed = 2;
constexpr float min_crop_side = 0.1f;

}  // namespace

export_rules::RenderStyle map_background_style(const std::optional<records::ExportStyleConfig>& config) {
  const records::ExportStyleConfig c = config.value_or(records::ExportStyleConfig{});
  const std::string kind = c.background_kind.value_or("solid");
  const bool gradient = equals_ascii_case(kind, "gradient") && c.gradient_from && c.gradient_to;
  const bool image = equals_ascii_case(kind, "image") && c.image_data_url;
  const float speed = clamp(c.gradient_speed.value_or(default_gradient_speed), 0, max_gradient_speed);
  if (gradient && c.gradient_animated.value_or(false)) {
    spdlog::debug("Export Studio animated gradient payload now returns split render style gradient_speed={}", speed);
  }
  const std::string fit = c.image_fit.value_or("cover");
  if (image) spdlog::debug("Export Studio image background mapped to texture pipeline image_fit={}", fit);

  export_rules::RenderStyle s;
  s.padding = clamp(c.padding, 0, max_padding);
  s.corner_radius = std::max(0.0f, c.corner_radius);
  s.background_r = clamp(c.background[0], 0, 1);
  s.background_g = clamp(c.background[1], 0, 1);
  s.background_b = clamp(c.background[2], 0, 1);
  s.shadow = clamp(c.shadow, 0, 1);
  s.background_mode = static_cast<float>(gradient                          ? export_rules::BackgroundMode::gradient
                                         : equals_ascii_case(kind, "blur") ? export_rules::BackgroundMode::blur
                                         : image                           ? export_rules::BackgroundMode::image
                                                                           : export_rules::BackgroundMode::solid);
  const records::Rgb from = c.gradient_from.value_or(c.background), to = c.gradient_to.value_or(c.background);
  s.gradient_from_r = clamp(from[0], 0, 1);
  s.gradient_from_g = clamp(from[1], 0, 1);
  s.gradient_from_b = clamp(from[2], 0, 1);
  s.gradient_to_r = clamp(to[0], 0, 1);
  s.gradient_to_g = clamp(to[1], 0, 1);
  s.gradient_to_b = clamp(to[2], 0, 1);
  s.gradient_angle = c.gradient_angle.value_or(default_gradient_angle);
  s.gradient_animated = gradient && c.gradient_animated.value_or(false) ? 1.0f : 0.0f;
  s.gradient_speed = speed;
  s.blur_amount = clamp(c.blur_amount.value_or(0), 0, 1);
  s.dim_amount = clamp(c.dim_amount.value_or(0), 0, 1);
  s.image_fit = equals_ascii_case(fit, "contain") ? 1.0f : 0.0f;
  s.camera_x = c.camera_x.value_or(default_camera_x);
  s.camera_y = c.camera_y.value_or(default_camera_y);
  s.camera_scale = c.camera_scale.value_or(default_camera_scale);
  s.camera_radius = c.camera_radius.value_or(default_camera_radius);
  s.crop_x = clamp(c.crop_x.value_or(0), 0, 1);
  s.crop_y = clamp(c.crop_y.value_or(0), 0, 1);
  s.crop_width = clamp(c.crop_width.value_or(1), min_crop_side, 1);
  s.crop_height = clamp(c.crop_height.value_or(1), min_crop_side, 1);
  s.motion_blur_strength = clamp(c.motion_blur_strength.value_or(default_motion_blur_strength), 0, 1);
  s.camera_enabled = c.camera_enabled.value_or(false);
  s.motion_blur = c.motion_blur.value_or(false);
  return s;
}

}  // namespace pv::export_rules
