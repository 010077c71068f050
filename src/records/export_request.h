#pragma once
// Everything one export needs from the editor: the `request` argument of the export command.
// Read with pv::json::from_argument<ExportStudioRenderRequest>; never written. Values are read as sent: range
// and order checks (start before end, sizes, rates) belong to the export.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "json/record.h"
#include "records/export_style.h"
#include "records/project.h"

namespace pv::records {

enum class ExportFormat : uint8_t { mp4, gif };

struct ExportStudioRemovedSegment {
  double start = 0;
  double end = 0;
  bool operator==(const ExportStudioRemovedSegment&) const = default;
};

struct ExportStudioSpeedSegment {
  double start = 0;
  double end = 0;
  double rate = 1;
  bool operator==(const ExportStudioSpeedSegment&) const = default;
};

struct ExportStudioRenderRequest {
  double audio_volume = 1.0;
  std::string input_video;
  std::string metadata_path;
  std::string output_path;
  ExportFormat output_format = ExportFormat::mp4;
  uint32_t output_width = 0;
  uint32_t output_height = 0;
  bool render_cursor = false;
  double cursor_scale = 1.5;
  float cursor_smoothing = 0.65f;
  bool cursor_hide_when_idle = true;
  bool click_effect = true;
  bool click_sound = false;
  bool show_shortcuts = true;
  std::vector<CameraPathSample> camera_path;
  int32_t cursor_sync_offset = 0;  // milliseconds
  ExportStyleConfig style_config;
  std::optional<uint32_t> frame_rate;
  std::optional<std::string> export_quality;
  std::optional<double> trim_start;
  std::optional<double> trim_end;
  std::vector<ExportStudioRemovedSegment> removed_segments;
  std::vector<ExportStudioSpeedSegment> speed_segments;
  std::vector<SubtitleCue> subtitles;
  SubtitleStyle subtitle_style;
  bool operator==(const ExportStudioRenderRequest&) const = default;
};

}  // namespace pv::records

namespace pv::json {

template <>
struct Enum<records::ExportFormat> {
  static constexpr std::string_view name = "ExportFormat";
  static constexpr std::array variants{EnumVariant{"mp4", records::ExportFormat::mp4},
                                       EnumVariant{"gif", records::ExportFormat::gif}};
};

template <>
struct Record<records::ExportStudioRemovedSegment> {
  using T = records::ExportStudioRemovedSegment;
  static constexpr std::string_view name = "ExportStudioRemovedSegment";
  static constexpr auto fields = std::tuple{required("start", &T::start), required("end", &T::end)};
};

template <>
struct Record<records::ExportStudioSpeedSegment> {
  using T = records::ExportStudioSpeedSegment;
  static constexpr std::string_view name = "ExportStudioSpeedSegment";
  static constexpr auto fields =
      std::tuple{required("start", &T::start), required("end", &T::end), required("rate", &T::rate)};
};

template <>
struct Record<records::ExportStudioRenderRequest> {
  using T = records::ExportStudioRenderRequest;
  static constexpr std::string_view name = "ExportStudioRenderRequest";
  static constexpr auto fields = std::tuple{
      defaulted("audio_volume", &T::audio_volume),
      required("input_video", &T::input_video),
      required("metadata_path", &T::metadata_path),
      required("output_path", &T::output_path),
      defaulted("output_format", &T::output_format),
      required("output_width", &T::output_width),
      required("output_height", &T::output_height),
      required("render_cursor", &T::render_cursor),
      defaulted("cursor_scale", &T::cursor_scale),
      defaulted("cursor_smoothing", &T::cursor_smoothing),
      defaulted("cursor_hide_when_idle", &T::cursor_hide_when_idle),
      defaulted("click_effect", &T::click_effect),
      defaulted("click_sound", &T::click_sound),
      defaulted("show_shortcuts", &T::show_shortcuts),
      defaulted("camera_path", &T::camera_path),
      defaulted("cursor_sync_offset", &T::cursor_sync_offset),
      defaulted("style_config", &T::style_config),
      optional("frame_rate", &T::frame_rate).array_may_end_here(),
      optional("export_quality", &T::export_quality).array_may_end_here(),
      optional("trim_start", &T::trim_start).array_may_end_here(),
      optional("trim_end", &T::trim_end).array_may_end_here(),
      defaulted("removed_segments", &T::removed_segments),
      defaulted("speed_segments", &T::speed_segments),
      defaulted("subtitles", &T::subtitles),
      defaulted("subtitle_style", &T::subtitle_style),
  };
};

}  // namespace pv::json
