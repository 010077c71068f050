#pragma once
// The moments a take's files began, kept on disk while the take runs: when the video's first frame was taken
// (its media time 0) and when the first sample of each WAV file was captured. The stop lines the audio up
// from the same moments held in memory; a take the program never stopped (it was killed) is lined up from
// these at a later start, so its sound sits where the stop would have put it.
//
// The moments are steady-clock readings. That clock runs from the machine's boot and is the same for every
// process, so the differences between marks of one take stay true after the program (or the machine) restarts.
//
// Threads: each mark is written once, by the thread that saw the moment (the encoder ticker, each audio
// source); one line is appended per mark in a single write, so writers need no lock between them.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"

namespace pv::audio_capture {

using SteadyTime = std::chrono::steady_clock::time_point;

// The mark of the video's first frame; an audio file's mark is named after the file.
inline constexpr std::string_view video_start_mark = "video";
// Beside the moments, the frame rate the take was recorded at: the audio's presentation delay depends on it,
// and a file cut short by a kill does not tell it reliably.
inline constexpr std::string_view frame_rate_mark = "frame_rate";

// Appends "<name> <value>" to the folder's mark file.
Status write_sync_value(const std::filesystem::path& folder, std::string_view name, int64_t value);
// The first whole value of that name in the folder's mark file, or nullopt (no file, no such line).
std::optional<int64_t> read_sync_value(const std::filesystem::path& folder, std::string_view name);

// A moment as its steady-clock nanoseconds.
Status write_sync_mark(const std::filesystem::path& folder, std::string_view name, SteadyTime at);
std::optional<SteadyTime> read_sync_mark(const std::filesystem::path& folder, std::string_view name);

}  // namespace pv::audio_capture
