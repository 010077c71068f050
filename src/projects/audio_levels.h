#pragma once
// The sound level along a project's recording, for the editor's timeline: raw.mp4's first audio stream
// decoded by ffmpeg as mono samples, cut into equal spans, each span's peak as 0..1 of full scale. A recording
// without sound has no levels (an empty list). Blocking (one ffmpeg run): call it from the blocking pool.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace pv::projects {

inline constexpr size_t audio_level_count = 240;

// The peaks of `count` equal spans of 16-bit little-endian mono samples (trailing odd byte ignored); fewer
// spans than `count` when there are fewer samples.
std::vector<double> peak_levels(std::string_view samples, size_t count);

// For a resolved project folder. ffmpeg: the program to run; nullopt looks it up as the application does.
Result<std::vector<double>> render_audio_levels(const std::filesystem::path& folder,
                                                const std::optional<std::filesystem::path>& ffmpeg = std::nullopt);

}  // namespace pv::projects
