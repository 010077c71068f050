#pragma once
// Records of projects and zoom editing: the project.json document, library rows, zoom segments and the
// automatic zoom plan's answer, and the free-space reports of the recording folder.
// Read and written through json/json.h (from_text<ProjectDocument>(bytes), to_pretty(document), ...).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/record.h"

namespace pv::records {

enum class ProjectStatus : uint8_t { recording = 0, editing = 1, interrupted = 2 };

struct ProjectDocument {
  uint32_t schema_version = 1;
  std::string id;
  std::string name;
  int64_t created_at_ms = 0;
  int64_t updated_at_ms = 0;
  double duration_seconds = 0;
  bool is_open = false;
  ProjectStatus status = ProjectStatus::editing;
  // The editor's own state, kept whole. Absent or null on reading is none; when it holds a value (a JSON null
  // included, as a command may store it) it is written, otherwise the key is left out.
  std::optional<nlohmann::json> editor_state;
  // Set when a take the program did not finish (it was killed, or its disk filled) was finished at a later
  // start: when it was, or why it could not be.
  std::optional<int64_t> recovered_at_ms;
  std::optional<std::string> recovery_failure;
  bool operator==(const ProjectDocument&) const = default;
};

struct ProjectSummary {
  std::string id;
  std::string name;
  std::string path;
  int64_t created_at_ms = 0;
  int64_t updated_at_ms = 0;
  double duration_seconds = 0;
  bool is_open = false;
  ProjectStatus status = ProjectStatus::editing;
  bool can_open = false;   // the folder holds raw.mp4 and events.db
  bool recovered = false;  // finished at a later start after the program ended during the take
  // Why the project cannot be opened, or what is wrong with it, in words for the user (none when healthy).
  std::optional<std::string> problem;
  // Its project.json is damaged but its video plays: a new document can be made from the media and events.
  bool can_recover = false;
  bool operator==(const ProjectSummary&) const = default;
};

// The state of one file the editor opens.
enum class ProjectFileState : uint8_t { ok = 0, missing = 1, unreadable = 2 };

struct ProjectFileCheck {
  std::string file;  // its name in the project folder, as the page names it to the user
  std::string path;  // where it is, or would be: the folder and the name
  ProjectFileState state = ProjectFileState::ok;
  std::optional<std::string> reason;  // why it cannot be read, in words
  bool operator==(const ProjectFileCheck&) const = default;
};

// The two files of a project the editor needs: the video (picture and sound) and the event store (cursor,
// clicks, keys); and the camera's recording, which the page plays beside them. The page opens these paths as
// given and never puts a file name together itself.
struct ProjectFilesReport {
  ProjectFileCheck video;
  ProjectFileCheck events;
  std::optional<std::string> camera_video_path;  // none when the take recorded no camera
  bool operator==(const ProjectFilesReport&) const = default;
};

enum class ZoomSegmentSource : uint8_t { click = 0, manual = 1 };

struct ZoomSegment {
  std::string id;
  double start = 0;
  double end = 0;
  double x = 0;           // fraction of the recorded width
  double y = 0;           // fraction of the recorded height
  double zoom_level = 1;  // key "zoomLevel"
  ZoomSegmentSource source = ZoomSegmentSource::click;
  bool edited = false;
  bool operator==(const ZoomSegment&) const = default;
};

struct CameraPathSample {
  double timestamp = 0;
  double zoom = 1;
  double x = 0.5;
  double y = 0.5;
  bool operator==(const CameraPathSample&) const = default;
};

struct ZoomDocument {
  std::vector<ZoomSegment> segments;
  std::vector<CameraPathSample> camera_path;  // key "cameraPath"
  bool operator==(const ZoomDocument&) const = default;
};

// The free space a recording needs: 2 GiB.
inline constexpr uint64_t kRecordingMinimumFreeBytes = 2147483648ull;

struct DiskSpaceCheck {
  uint64_t available_bytes = 0;
  uint64_t minimum_bytes = kRecordingMinimumFreeBytes;
  bool sufficient = false;
  bool operator==(const DiskSpaceCheck&) const = default;
};

struct RecordingStorageStatus {
  std::string path;
  uint64_t available_bytes = 0;
  uint64_t minimum_bytes = kRecordingMinimumFreeBytes;
  bool operator==(const RecordingStorageStatus&) const = default;
};

}  // namespace pv::records

namespace pv::json {

template <>
struct Enum<records::ProjectStatus> {
  static constexpr std::string_view name = "ProjectStatus";
  static constexpr std::array variants{EnumVariant{"recording", records::ProjectStatus::recording},
                                       EnumVariant{"editing", records::ProjectStatus::editing},
                                       EnumVariant{"interrupted", records::ProjectStatus::interrupted}};
};

template <>
struct Record<records::ProjectDocument> {
  using T = records::ProjectDocument;
  static constexpr std::string_view name = "ProjectDocument";
  static constexpr auto fields = std::tuple{
      required("schema_version", &T::schema_version),
      required("id", &T::id),
      required("name", &T::name),
      required("created_at_ms", &T::created_at_ms),
      required("updated_at_ms", &T::updated_at_ms),
      required("duration_seconds", &T::duration_seconds),
      required("is_open", &T::is_open),
      defaulted("status", &T::status),
      optional("editor_state", &T::editor_state).omitted_when_none().array_may_end_here(),
      optional("recovered_at_ms", &T::recovered_at_ms).omitted_when_none().array_may_end_here(),
      optional("recovery_failure", &T::recovery_failure).omitted_when_none().array_may_end_here(),
  };
};

template <>
struct Record<records::ProjectSummary> {
  using T = records::ProjectSummary;
  static constexpr std::string_view name = "ProjectSummary";
  static constexpr auto fields = std::tuple{
      required("id", &T::id),
      required("name", &T::name),
      required("path", &T::path),
      required("created_at_ms", &T::created_at_ms),
      required("updated_at_ms", &T::updated_at_ms),
      required("duration_seconds", &T::duration_seconds),
      required("is_open", &T::is_open),
      required("status", &T::status),
      required("can_open", &T::can_open),
      defaulted("recovered", &T::recovered),
      optional("problem", &T::problem).omitted_when_none(),
      defaulted("can_recover", &T::can_recover),
  };
};

template <>
struct Enum<records::ProjectFileState> {
  static constexpr std::string_view name = "ProjectFileState";
  static constexpr std::array variants{EnumVariant{"ok", records::ProjectFileState::ok},
                                       EnumVariant{"missing", records::ProjectFileState::missing},
                                       EnumVariant{"unreadable", records::ProjectFileState::unreadable}};
};

template <>
struct Record<records::ProjectFileCheck> {
  using T = records::ProjectFileCheck;
  static constexpr std::string_view name = "ProjectFileCheck";
  static constexpr auto fields = std::tuple{
      required("file", &T::file),
      required("path", &T::path),
      required("state", &T::state),
      optional("reason", &T::reason).omitted_when_none(),
  };
};

template <>
struct Record<records::ProjectFilesReport> {
  using T = records::ProjectFilesReport;
  static constexpr std::string_view name = "ProjectFilesReport";
  static constexpr auto fields = std::tuple{required("video", &T::video), required("events", &T::events),
                                            optional("camera_video_path", &T::camera_video_path)};
};

template <>
struct Enum<records::ZoomSegmentSource> {
  static constexpr std::string_view name = "ZoomSegmentSource";
  static constexpr std::array variants{EnumVariant{"click", records::ZoomSegmentSource::click},
                                       EnumVariant{"manual", records::ZoomSegmentSource::manual}};
};

template <>
struct Record<records::ZoomSegment> {
  using T = records::ZoomSegment;
  static constexpr std::string_view name = "ZoomSegment";
  static constexpr auto fields = std::tuple{
      required("id", &T::id),         required("start", &T::start),   required("end", &T::end),
      required("x", &T::x),           required("y", &T::y),           required("zoomLevel", &T::zoom_level),
      required("source", &T::source), required("edited", &T::edited),
  };
};

template <>
struct Record<records::CameraPathSample> {
  using T = records::CameraPathSample;
  static constexpr std::string_view name = "CameraPathSample";
  static constexpr auto fields = std::tuple{required("timestamp", &T::timestamp), required("zoom", &T::zoom),
                                            required("x", &T::x), required("y", &T::y)};
};

template <>
struct Record<records::ZoomDocument> {
  using T = records::ZoomDocument;
  static constexpr std::string_view name = "ZoomDocument";
  static constexpr auto fields =
      std::tuple{required("segments", &T::segments), required("cameraPath", &T::camera_path)};
};

template <>
struct Record<records::DiskSpaceCheck> {
  using T = records::DiskSpaceCheck;
  static constexpr std::string_view name = "DiskSpaceCheck";
  static constexpr auto fields =
      std::tuple{required("available_bytes", &T::available_bytes), required("minimum_bytes", &T::minimum_bytes),
                 required("sufficient", &T::sufficient)};
};

template <>
struct Record<records::RecordingStorageStatus> {
  using T = records::RecordingStorageStatus;
  static constexpr std::string_view name = "RecordingStorageStatus";
  static constexpr auto fields =
      std::tuple{required("path", &T::path), required("available_bytes", &T::available_bytes),
                 required("minimum_bytes", &T::minimum_bytes)};
};

}  // namespace pv::json
