#include "export/rules/encoder_preset.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace pv::export_rules {
namespace {

// Mbit/s at 1920x1080 and 30 fps, by quality index.
constexpr double average_factor[] = {2.4, 4.4, 7.0};
constexpr double peak_factor[] = {4.0, 7.0, 11.0};
// 1920 x 1080 in megapixels: the size the factors are given for.
constexpr double reference_megapixels = 2.0736;
constexpr double min_size_factor = 0.35;
constexpr double min_counted_megapixels = 0.25;
constexpr double reference_fps = 30.0;
constexpr double min_rate_factor = 0.75;

uint32_t rounded_clamped(double value, double low, double high) {
  return static_cast<uint32_t>(std::clamp(std::round(value), low, high));  // std::round: halves away from zero
}

}  // namespace

ExportQuality export_quality_index(const std::optional<std::string>& quality) {
  std::string text = quality.value_or("high");
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (text == "standard") return ExportQuality::standard;
  if (text == "best") return ExportQuality::best;
  return ExportQuality::high;
}

EncoderPreset export_encoder_preset(ExportQuality quality, uint32_t width, uint32_t height, uint32_t frame_rate) {
  const double w = std::max<uint32_t>(width, 1), h = std::max<uint32_t>(height, 1);
  const double megapixels = w * h / 1'000'000.0;
  const double size_factor =
      std::max(min_size_factor, std::max(megapixels, min_counted_megapixels) / reference_megapixels);
  const double rate_factor = std::max(std::sqrt(frame_rate / reference_fps), min_rate_factor);
  const double f = rate_factor * size_factor;
  const auto q = static_cast<size_t>(quality);
  EncoderPreset preset;
  preset.average_bitrate_mbps = rounded_clamped(average_factor[q] * f, 1, 120);
  preset.max_bitrate_mbps = std::max(rounded_clamped(peak_factor[q] * f, 2, 180), preset.average_bitrate_mbps);
  preset.keyframe_interval = 2 * frame_rate;
  preset.codec = quality == ExportQuality::best ? VideoCodec::hevc : VideoCodec::h264;
  preset.enable_b_frames = quality != ExportQuality::standard;
  preset.allow_hardware_acceleration = true;
  return preset;
}

std::string_view quality_debug_name(ExportQuality quality) {
  switch (quality) {
    case ExportQuality::standard:
      return "Standard";
    case ExportQuality::high:
      return "High";
    case ExportQuality::best:
      return "Best";
  }
  return "High";
}

std::string preset_debug_form(const EncoderPreset& p) {
  return fmt::format(
      "EncoderPreset {{ codec: {}, average_bitrate_mbps: {}, max_bitrate_mbps: {}, keyframe_interval: {}, "
      "enable_b_frames: {}, allow_hardware_acceleration: {} }}",
      p.codec == VideoCodec::hevc ? "HEVC" : "H264", p.average_bitrate_mbps, p.max_bitrate_mbps, p.keyframe_interval,
      p.enable_b_frames, p.allow_hardware_acceleration);
}

std::string preset_log_line(ExportQuality quality, const EncoderPreset& preset) {
  return fmt::format("Export Studio render quality: {}, encoder={}", quality_debug_name(quality),
                     preset_debug_form(preset));
}

}  // namespace pv::export_rules
