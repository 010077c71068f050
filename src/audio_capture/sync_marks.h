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

namespace pv::pal {

using SteadyTime = std::chrono::steady_clock::time_point;

// The mark of the video's first frame; an audio file's mark is named after the file.
inline constexpr std::string_view video_start_mark = "video";

// Appends "<name> <steady nanoseconds>" to the folder's mark file.
Status write_sync_mark(const std::filesystem::path& folder, std::string_view name, SteadyTime at);

// The first mark of that name in the folder's mark file, or nullopt (no file, no such line, an unreadable one).
std::optional<SteadyTime> read_sync_mark(const std::filesystem::path& folder, std::string_view name);

}  // namespace pv::pal
