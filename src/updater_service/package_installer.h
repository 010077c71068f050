#pragma once
// Hands a verified update package to the system: the bytes become an executable file in a fresh private
// folder, started in its own session with the running program's path and process id as its arguments, its
// standard streams on /dev/null, never through a shell and never waited for. The package then replaces the
// program and starts it again once this process has quit.
//
// Threads: blocking file work; run it on the blocking pool.

#include <filesystem>
#include <string_view>

#include "common/error.h"

namespace pv::updater {

inline constexpr std::string_view install_busy_text =
    "Cannot install an update while a recording or an export is running";

// The started package's process id, or why it could not be written or started (the system's text).
Result<int> start_update_package(std::string_view package, const std::filesystem::path& running_program,
                                 int running_pid);

// This process's executable.
Result<std::filesystem::path> running_program_path();

}  // namespace pv::updater
