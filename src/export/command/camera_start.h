#pragma once
// When the camera recording began, as the project's camera window wrote it down.
//
// Threads: any; reads one small file.

#include <filesystem>

namespace pv::export_command {

// The number under "start_seconds" in the project's camera_recording.json; 0 when the file is missing or
// unreadable, or the key is absent or not a number. Not clamped.
double camera_start_offset(const std::filesystem::path& project_dir);

}  // namespace pv::export_command
