#pragma once
// Payload objects of the events to the front end that are not records of their own subsystem: export
// start, progress and finish, and the model-download error. Their keys are written in ascending byte order.

#include <cstdint>
#include <string>
#include <tuple>

#include "json/record.h"

namespace pv::records {

struct ExportStartedPayload {
  uint32_t height = 0;
  std::string output_path;  // "outputPath"
  uint64_t total_frames = 0;
  uint32_t width = 0;
  bool operator==(const ExportStartedPayload&) const = default;
};

struct ExportProgress {
  uint64_t current_frame = 0;
  double percent = 0;  // 0 to 100, always written with a fraction
  uint64_t total_frames = 0;
  bool operator==(const ExportProgress&) const = default;
};

// Percent p limited to 0..100; current frame = round(limited p / 100 × N), limited to 0..N (0 when N is 0).
ExportProgress make_export_progress(double percent, uint64_t total_frames);

struct ExportFinishedPayload {
  std::string output_path;
  uint64_t total_frames = 0;
  bool operator==(const ExportFinishedPayload&) const = default;
};

struct ModelDownloadErrorPayload {
  std::string error;
  std::string model_id;
  bool operator==(const ModelDownloadErrorPayload&) const = default;
};

}  // namespace pv::records

namespace pv::json {

template <>
struct Record<records::ExportStartedPayload> {
  using T = records::ExportStartedPayload;
  static constexpr std::string_view name = "ExportStartedPayload";
  static constexpr auto fields = std::tuple{required("height", &T::height), required("outputPath", &T::output_path),
                                            required("totalFrames", &T::total_frames), required("width", &T::width)};
};

template <>
struct Record<records::ExportProgress> {
  using T = records::ExportProgress;
  static constexpr std::string_view name = "ExportProgress";
  static constexpr auto fields =
      std::tuple{required("currentFrame", &T::current_frame), required("percent", &T::percent),
                 required("totalFrames", &T::total_frames)};
};

template <>
struct Record<records::ExportFinishedPayload> {
  using T = records::ExportFinishedPayload;
  static constexpr std::string_view name = "ExportFinishedPayload";
  static constexpr auto fields =
      std::tuple{required("outputPath", &T::output_path), required("totalFrames", &T::total_frames)};
};

template <>
struct Record<records::ModelDownloadErrorPayload> {
  using T = records::ModelDownloadErrorPayload;
  static constexpr std::string_view name = "ModelDownloadErrorPayload";
  static constexpr auto fields = std::tuple{required("error", &T::error), required("model_id", &T::model_id)};
};

}  // namespace pv::json
