#pragma once
// The video encoder settings of an export, from the quality the user picked, the output size and the frame
// rate: the bit rate grows linearly with the pixel count and with the square root of the frame rate, relative
// to 1920x1080 at 30 fps, with floors for small outputs and low rates.
//
// Threads: pure functions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pv::export_rules {

enum class ExportQuality : uint8_t { standard = 0, high = 1, best = 2 };
enum class VideoCodec : uint8_t { h264, hevc };

struct EncoderPreset {
  VideoCodec codec = VideoCodec::h264;
  uint32_t average_bitrate_mbps = 0;
  uint32_t max_bitrate_mbps = 0;
  uint32_t keyframe_interval = 0;
  bool enable_b_frames = false;
  bool allow_hardware_acceleration = true;
  bool operator==(const EncoderPreset&) const = default;
};

// "standard" and "best" in any ASCII letter case; anything else (also absent or empty) is high.
ExportQuality export_quality_index(const std::optional<std::string>& quality);

// frame_rate is already limited to 1..120 by the export command.
EncoderPreset export_encoder_preset(ExportQuality quality, uint32_t width, uint32_t height, uint32_t frame_rate);

std::string_view quality_debug_name(ExportQuality quality);
// "EncoderPreset { codec: H264, average_bitrate_mbps: 6, ... }", as the log line shows it.
std::string preset_debug_form(const EncoderPreset& preset);
// "Export Studio render quality: High, encoder=EncoderPreset { ... }"
std::string preset_log_line(ExportQuality quality, const EncoderPreset& preset);

}  // namespace pv::export_rules
