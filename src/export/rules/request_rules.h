#pragma once
// The export command's rules on a request, apart from files and events: the frame rate, the size limit, the
// trim and frame count, the subtitle cues, the ranges of its free amounts, the metadata folder and the output
// path's normal form. The render loop's own rules are in render_rules.h, the look's in background_style.h, the
// encoder's in encoder_preset.h.
//
// Threads: pure functions.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "records/export_request.h"

namespace pv::export_rules {

inline constexpr const char* max_resolution_text = "Maximum export resolution is 4K";
inline constexpr const char* invalid_metadata_path_text = "Invalid metadata path";

// Absent gives 60; then 0 becomes 1 and anything above 120 becomes 120.
uint32_t effective_frame_rate(std::optional<uint32_t> requested);

// Every size up to 3840 x 2160 in either orientation (a zero side too); else "Maximum export resolution is 4K".
Status check_export_resolution(uint32_t width, uint32_t height);

// ceil(timeline duration x frame rate) over the trim the render loop renders (the request's trim clamped to the
// recording's precise duration), saturating; 0 for an empty timeline. So the frames announced, the progress and
// the frames written agree even when the trim end lies past the recording.
uint64_t export_total_frames(const records::ExportStudioRenderRequest& request, std::optional<double> precise_duration,
                             uint32_t frame_rate);

// The cues with start_ms < end_ms, sorted by start (stable: equal starts keep their order).
std::vector<records::SubtitleCue> prepared_subtitle_cues(const std::vector<records::SubtitleCue>& cues);

// The folder that holds the recording's events: the parent of a path whose extension is exactly "json"
// ("Invalid metadata path" when it has none), else the path itself.
Result<std::filesystem::path> metadata_folder(const std::string& metadata_path);

// The path split into its components and joined again: repeated "/" collapse, "." components and a trailing
// "/" go, ".." stays.
std::string normalised_output_path(const std::string& output_path);

// The request's free amounts held to the ranges the render takes (std::clamp: a NaN passes as it is).
struct ClampedAmounts {
  double audio_volume = 1.0;       // 0..10
  double cursor_scale = 1.5;       // 0.5..4
  float cursor_smoothing = 0.65f;  // 0..1
  bool operator==(const ClampedAmounts&) const = default;
};
ClampedAmounts clamped_amounts(const records::ExportStudioRenderRequest& request);

// A side of the recorded screen as the compositor takes it: 0 (a session row without its size) counts as 1.
uint32_t recorded_side(uint32_t side);

}  // namespace pv::export_rules
