#pragma once
// The export command's own rules on a request, apart from files and events: the frame rate, the size limit,
// the trim and frame count, the subtitle cues, the clamps, the metadata folder, the output path's normal form
// and the camera's start offset.
//
// Threads: pure functions, except camera_start_offset, which reads one small file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "records/export_request.h"

namespace pv::export_command {

inline constexpr const char* max_resolution_text = "Maximum export resolution is 4K";
inline constexpr const char* invalid_metadata_path_text = "Invalid metadata path";

// Absent gives 60; then 0 becomes 1 and anything above 120 becomes 120.
uint32_t effective_frame_rate(std::optional<uint32_t> requested);

// Every size up to 3840 x 2160 in either orientation (a zero side too); else "Maximum export resolution is 4K".
Status check_export_resolution(uint32_t width, uint32_t height);

// ceil(timeline duration x frame rate) over the trim the render loop renders (the request's trim clamped to the
// recording's precise duration), saturating; 0 for an empty timeline. So the frames announced, the progress and
// the frames written agree even when the trim end lies past the recording.
uint64_t export_total_frames(const records::ExportStudioRenderRequest& request,
                             std::optional<double> precise_duration, uint32_t frame_rate);

// The cues with start_ms < end_ms, sorted by start (stable: equal starts keep their order).
std::vector<records::SubtitleCue> prepared_subtitle_cues(const std::vector<records::SubtitleCue>& cues);

// The folder that holds the recording's events: the parent of a path whose extension is exactly "json"
// ("Invalid metadata path" when it has none), else the path itself.
Result<std::filesystem::path> metadata_folder(const std::string& metadata_path);

// The path split into its components and joined again: repeated "/" collapse, "." components and a trailing
// "/" go, ".." stays.
std::string normalised_output_path(const std::string& output_path);

// The number under "start_seconds" in the project's camera_recording.json; 0 when the file is missing or
// unreadable, or the key is absent or not a number. Not clamped.
double camera_start_offset(const std::filesystem::path& project_dir);

}  // namespace pv::export_command
