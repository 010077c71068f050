#pragma once
// Whether a take's video plays, for the library, the editor's file check and the recovery: one rule for all.
//
// No state; opens the files read-only. Any thread (it opens the video: keep it off the UI thread where the
// folders are many).

#include <filesystem>

#include "common/error.h"
#include "os/media/source_reader.h"

namespace pv::projects {

// The video's facts, or why it holds no picture.
Result<os::media::StreamSummary> playable_video(const std::filesystem::path& file);

// The folder holds a video that plays: raw.mp4, or raw_video.mp4 of a take that was never finished.
bool has_playable_video(const std::filesystem::path& folder);

}  // namespace pv::projects
