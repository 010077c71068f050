#pragma once
// The recording roots: the folders in which recordings and projects live, the recording folder the user chose
// (kept in recording-storage.json, newest choice first) and the default projects folder; and the 2 GB rule.
//
// Nothing is cached: every call reads the settings file again. All functions run on the calling thread;
// get_recording_storage_status and ensure_disk_space_to_continue ask the recorder for its folder, so a caller
// must not hold the recorder's lock.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/error.h"
#include "projects/project_records.h"
#include "projects/projects_env.h"

namespace pv::projects {

// 2^31 bytes: enough for a long 1080p recording with its audio; called "2 GB" in every message.
inline constexpr uint64_t minimum_free_bytes = records::kRecordingMinimumFreeBytes;
inline constexpr const char* recording_storage_file_name = "recording-storage.json";
inline constexpr const char* default_projects_folder_name = "projects";
// The folder made inside the folder the user picks.
inline constexpr const char* chosen_folder_name = "Pennyvale Recordings";

Result<std::filesystem::path> recording_storage_settings_path(const ProjectsEnv& env);
// Never empty on success; the first entry is the current recording folder.
Result<std::vector<std::filesystem::path>> recording_roots(const ProjectsEnv& env);
Result<std::filesystem::path> current_recording_directory(const ProjectsEnv& env);
Result<DiskSpaceCheck> available_disk_space(const ProjectsEnv& env, const std::filesystem::path& folder);

// "1.5" for 1,610,612,736 bytes: gibibytes with one decimal.
std::string gigabytes_text(uint64_t bytes);

Result<std::string> get_recording_directory(const ProjectsEnv& env);
// The free space of the running recording's folder, else of the current recording folder (created if missing).
Result<DiskSpaceCheck> get_recording_storage_status(const ProjectsEnv& env);
Status ensure_disk_space_to_continue(const ProjectsEnv& env);
// Checks the folder the user picked, makes "Pennyvale Recordings" in it, stores it first among the roots and
// answers its canonical path.
Result<std::string> set_recording_directory(const ProjectsEnv& env, const std::string& directory);
// Grants the asset protocol every root; the first refusal stops and is returned.
Status allow_recording_roots_in_asset_scope(const ProjectsEnv& env);

}  // namespace pv::projects
