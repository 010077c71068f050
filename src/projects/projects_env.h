#pragma once
// What the project operations need of the running application, gathered so that tests can replace each piece:
// the application data folder, the free-space query, the clock, the folder of the recording in progress and the
// asset-protocol grant of the webview shell.
//
// The application fills one ProjectsEnv at start-up (app_projects_env()) before any command runs and does not
// change it afterwards; the operations only read it, from any thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "common/error.h"

namespace pv::projects {

// Bytes available to this user on the volume of the folder; the error is the system error text alone.
using FreeSpaceQuery = std::function<Result<uint64_t>(const std::filesystem::path& folder)>;

struct ProjectsEnv {
  // The application's data folder (holds recording-storage.json and the default projects folder).
  std::function<Result<std::filesystem::path>()> app_data_dir;
  FreeSpaceQuery free_space;
  // Milliseconds since 1970-01-01 UTC.
  std::function<int64_t()> now_ms;
  // The output folder of the recording in progress (the recorder's running session), if any: the folder the
  // free-space rule measures while a recording runs.
  std::function<Result<std::optional<std::filesystem::path>>()> recording_in_progress_dir;
  // Every folder being written: a recording that starts or runs, and any that are still being finalised
  // (a new recording may start while the previous one finalises). None of them may be deleted.
  std::function<Result<std::vector<std::filesystem::path>>()> folders_being_written;
  // Lets the front end read the folder and everything below it through the asset protocol.
  std::function<Status(const std::filesystem::path& folder)> allow_asset_folder;
};

// The real pieces: the XDG data folder, statvfs through std::filesystem::space, the system clock, no recording
// in progress and no asset scope (the shell and the recorder replace the last two when they are assembled).
ProjectsEnv default_projects_env();

// The application's one environment, default_projects_env() until the assembly changes it at start-up.
ProjectsEnv& app_projects_env();

Result<uint64_t> system_free_space(const std::filesystem::path& folder);
int64_t system_now_ms();

}  // namespace pv::projects
