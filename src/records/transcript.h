#pragma once
// Records of local speech recognition: the project transcript (transcript.json), the transcription request,
// the model selection (settings.json) and the catalogue and progress reports sent to the front end.
// Every optional value is written as null; no key is ever left out.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "json/record.h"

namespace pv::records {

struct TranscriptSegment {
  std::string id;  // "segment-1", "segment-2", ...
  uint64_t start_ms = 0;
  uint64_t end_ms = 0;
  std::string text;
  bool operator==(const TranscriptSegment&) const = default;
};

struct TranscriptDocument {
  uint32_t schema_version = 1;
  std::string engine_id;
  std::string model_name;
  std::string language;
  int64_t created_at_ms = 0;
  std::string source_name;
  std::vector<TranscriptSegment> segments;
  bool operator==(const TranscriptDocument&) const = default;
};

// Keys in camelCase.
struct TranscriptionRequest {
  std::string engine_id;  // "engineId"
  std::string language = "zh";
  bool operator==(const TranscriptionRequest&) const = default;
};

struct ModelSettings {
  std::optional<std::string> selected_model_id;
  bool operator==(const ModelSettings&) const = default;
};

struct TranscriptionProgress {
  int32_t percent = 0;
  bool operator==(const TranscriptionProgress&) const = default;
};

struct ModelDownloadProgress {
  std::string model_id;
  uint64_t downloaded_bytes = 0;
  std::optional<uint64_t> total_bytes;
  double percent = 0;
  std::optional<uint64_t> bytes_per_second;
  bool operator==(const ModelDownloadProgress&) const = default;
};

struct TranscriptionModelInfo {
  std::string id;
  std::string engine_id;
  std::string name;
  std::string description;
  std::string size_label;
  bool recommended = false;
  bool downloaded = false;
  bool operator==(const TranscriptionModelInfo&) const = default;
};

struct TranscriptionModelStatus {
  std::optional<std::string> selected_model_id;
  bool ready = false;
  std::vector<TranscriptionModelInfo> models;
  std::optional<ModelDownloadProgress> active_download;
  bool operator==(const TranscriptionModelStatus&) const = default;
};

}  // namespace pv::records

namespace pv::json {

template <>
struct Record<records::TranscriptSegment> {
  using T = records::TranscriptSegment;
  static constexpr std::string_view name = "TranscriptSegment";
  static constexpr auto fields = std::tuple{required("id", &T::id), required("start_ms", &T::start_ms),
                                            required("end_ms", &T::end_ms), required("text", &T::text)};
};

template <>
struct Record<records::TranscriptDocument> {
  using T = records::TranscriptDocument;
  static constexpr std::string_view name = "TranscriptDocument";
  static constexpr auto fields = std::tuple{
      required("schema_version", &T::schema_version),
      required("engine_id", &T::engine_id),
      required("model_name", &T::model_name),
      required("language", &T::language),
      required("created_at_ms", &T::created_at_ms),
      required("source_name", &T::source_name),
      required("segments", &T::segments),
  };
};

template <>
struct Record<records::TranscriptionRequest> {
  using T = records::TranscriptionRequest;
  static constexpr std::string_view name = "TranscriptionRequest";
  static constexpr auto fields = std::tuple{required("engineId", &T::engine_id), defaulted("language", &T::language)};
};

template <>
struct Record<records::ModelSettings> {
  static constexpr std::string_view name = "ModelSettings";
  static constexpr auto fields = std::tuple{optional("selected_model_id", &records::ModelSettings::selected_model_id)};
};

template <>
struct Record<records::TranscriptionProgress> {
  static constexpr std::string_view name = "TranscriptionProgress";
  static constexpr auto fields = std::tuple{required("percent", &records::TranscriptionProgress::percent)};
};

template <>
struct Record<records::ModelDownloadProgress> {
  using T = records::ModelDownloadProgress;
  static constexpr std::string_view name = "ModelDownloadProgress";
  static constexpr auto fields = std::tuple{
      required("model_id", &T::model_id),
      required("downloaded_bytes", &T::downloaded_bytes),
      optional("total_bytes", &T::total_bytes),
      required("percent", &T::percent),
      optional("bytes_per_second", &T::bytes_per_second),
  };
};

template <>
struct Record<records::TranscriptionModelInfo> {
  using T = records::TranscriptionModelInfo;
  static constexpr std::string_view name = "TranscriptionModelInfo";
  static constexpr auto fields = std::tuple{
      required("id", &T::id),
      required("engine_id", &T::engine_id),
      required("name", &T::name),
      required("description", &T::description),
      required("size_label", &T::size_label),
      required("recommended", &T::recommended),
      required("downloaded", &T::downloaded),
  };
};

template <>
struct Record<records::TranscriptionModelStatus> {
  using T = records::TranscriptionModelStatus;
  static constexpr std::string_view name = "TranscriptionModelStatus";
  static constexpr auto fields = std::tuple{
      optional("selected_model_id", &T::selected_model_id),
      required("ready", &T::ready),
      required("models", &T::models),
      optional("active_download", &T::active_download),
  };
};

}  // namespace pv::json
