#pragma once
// The look of an exported video and its subtitles, as the export request carries them: the frame style
// (padding, corners, background, shadow, camera bubble, crop, motion blur), the subtitle style and cues.
// Read from the command argument with pv::json::from_argument; never written by the program.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "json/record.h"

namespace pv::records {

// Red, green and blue from 0 to 1; JSON: an array of exactly three numbers.
using Rgb = std::array<float, 3>;

struct ExportStyleConfig {
  float padding = 0;
  float corner_radius = 0;
  Rgb background{0, 0, 0};
  float shadow = 0;
  std::optional<std::string> background_kind;  // "solid", "gradient", "blur", "image"
  std::optional<Rgb> gradient_from;
  std::optional<Rgb> gradient_to;
  std::optional<float> gradient_angle;
  std::optional<bool> gradient_animated;
  std::optional<float> gradient_speed;
  std::optional<float> blur_amount;
  std::optional<float> dim_amount;
  std::optional<std::string> image_data_url;
  std::optional<std::string> image_fit;  // "cover", "contain"
  std::optional<bool> camera_enabled;
  std::optional<float> camera_x;
  std::optional<float> camera_y;
  std::optional<float> camera_scale;
  std::optional<float> camera_radius;
  std::optional<float> crop_x;
  std::optional<float> crop_y;
  std::optional<float> crop_width;
  std::optional<float> crop_height;
  // Optional in the object form, but the array form must hold them (it has exactly 25 elements).
  std::optional<bool> motion_blur;
  std::optional<float> motion_blur_strength;
  bool operator==(const ExportStyleConfig&) const = default;
};

enum class SubtitlePreset : uint8_t { clean, outline, boxed };
enum class SubtitleFontFamily : uint8_t { sans, serif };

struct SubtitleStyle {
  bool enabled = false;
  SubtitlePreset preset = SubtitlePreset::outline;
  SubtitleFontFamily font_family = SubtitleFontFamily::sans;
  uint16_t font_weight = 700;
  std::string color = "#FFFFFF";
  float font_size = 52.0f;
  float position = 0.84f;
  float line_height = 1.18f;
  float letter_spacing = 0.0f;
  uint8_t max_lines = 2;
  float max_width = 0.86f;
  bool operator==(const SubtitleStyle&) const = default;
};

struct SubtitleCue {
  std::string id;
  uint64_t start_ms = 0;
  uint64_t end_ms = 0;
  std::string text;
  bool operator==(const SubtitleCue&) const = default;
};

}  // namespace pv::records

namespace pv::json {

template <>
struct Record<records::ExportStyleConfig> {
  using T = records::ExportStyleConfig;
  static constexpr std::string_view name = "ExportStyleConfig";
  static constexpr auto fields = std::tuple{
      defaulted("padding", &T::padding),
      defaulted("corner_radius", &T::corner_radius),
      defaulted("background", &T::background),
      defaulted("shadow", &T::shadow),
      optional("background_kind", &T::background_kind).array_may_end_here(),
      optional("gradient_from", &T::gradient_from).array_may_end_here(),
      optional("gradient_to", &T::gradient_to).array_may_end_here(),
      optional("gradient_angle", &T::gradient_angle).array_may_end_here(),
      optional("gradient_animated", &T::gradient_animated).array_may_end_here(),
      optional("gradient_speed", &T::gradient_speed).array_may_end_here(),
      optional("blur_amount", &T::blur_amount).array_may_end_here(),
      optional("dim_amount", &T::dim_amount).array_may_end_here(),
      optional("image_data_url", &T::image_data_url).array_may_end_here(),
      optional("image_fit", &T::image_fit).array_may_end_here(),
      optional("camera_enabled", &T::camera_enabled).array_may_end_here(),
      optional("camera_x", &T::camera_x).array_may_end_here(),
      optional("camera_y", &T::camera_y).array_may_end_here(),
      optional("camera_scale", &T::camera_scale).array_may_end_here(),
      optional("camera_radius", &T::camera_radius).array_may_end_here(),
      optional("crop_x", &T::crop_x).array_may_end_here(),
      optional("crop_y", &T::crop_y).array_may_end_here(),
      optional("crop_width", &T::crop_width).array_may_end_here(),
      optional("crop_height", &T::crop_height).array_may_end_here(),
      optional("motion_blur", &T::motion_blur),
      optional("motion_blur_strength", &T::motion_blur_strength),
  };
};

template <>
struct Enum<records::SubtitlePreset> {
  static constexpr std::string_view name = "SubtitlePreset";
  static constexpr std::array variants{EnumVariant{"clean", records::SubtitlePreset::clean},
                                       EnumVariant{"outline", records::SubtitlePreset::outline},
                                       EnumVariant{"boxed", records::SubtitlePreset::boxed}};
};

template <>
struct Enum<records::SubtitleFontFamily> {
  static constexpr std::string_view name = "SubtitleFontFamily";
  static constexpr std::array variants{EnumVariant{"sans", records::SubtitleFontFamily::sans},
                                       EnumVariant{"serif", records::SubtitleFontFamily::serif}};
};

template <>
struct Record<records::SubtitleStyle> {
  using T = records::SubtitleStyle;
  static constexpr std::string_view name = "SubtitleStyle";
  static constexpr auto fields = std::tuple{
      defaulted("enabled", &T::enabled),
      defaulted("preset", &T::preset),
      defaulted("font_family", &T::font_family),
      defaulted("font_weight", &T::font_weight),
      defaulted("color", &T::color),
      defaulted("font_size", &T::font_size),
      defaulted("position", &T::position),
      defaulted("line_height", &T::line_height),
      defaulted("letter_spacing", &T::letter_spacing),
      defaulted("max_lines", &T::max_lines),
      defaulted("max_width", &T::max_width),
  };
};

template <>
struct Record<records::SubtitleCue> {
  using T = records::SubtitleCue;
  static constexpr std::string_view name = "SubtitleCue";
  static constexpr auto fields = std::tuple{required("id", &T::id), required("start_ms", &T::start_ms),
                                            required("end_ms", &T::end_ms), required("text", &T::text)};
};

}  // namespace pv::json
