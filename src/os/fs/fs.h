#pragma once
// The application's folders and the file operations that need the operating system's help.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "common/error.h"

namespace pv::os {

// The application identifier; its folder holds the data, the logs and the default projects folder.
inline constexpr std::string_view app_identifier = "com.orrindell.pennyvale";

// $XDG_DATA_HOME/com.orrindell.pennyvale, or ~/.local/share/com.orrindell.pennyvale. Not created here.
std::filesystem::path app_data_dir();
std::filesystem::path log_dir();       // app_data_dir()/logs
std::filesystem::path projects_dir();  // app_data_dir()/projects
// The user's videos folder ($XDG_VIDEOS_DIR from user-dirs.dirs, else ~/Videos), where exports go unless the
// user picks another folder. Not created here.
std::filesystem::path videos_dir();
std::filesystem::path home_dir();

// Bytes free for an unprivileged user on the file system holding the path.
Result<uint64_t> free_space(const std::filesystem::path& path);

// The absolute path with every link resolved; fails when the path does not exist.
Result<std::filesystem::path> final_path(const std::filesystem::path& path);

// Renames from over to, replacing an existing file in one step.
Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Flushes a file's contents, or a directory's entries, to the disk.
Status sync_file(const std::filesystem::path& path);
Status sync_dir(const std::filesystem::path& path);

// Writes the bytes to a sibling temporary file, flushes it, renames it over the path and flushes the folder:
// after a crash the path holds either the old or the new contents, never a torn file.
Status write_file_durably(const std::filesystem::path& path, std::string_view bytes);

// Reads a whole file; fails with a clear text when it is larger than max_bytes.
Result<std::string> read_file(const std::filesystem::path& path, uint64_t max_bytes = 64ull << 20);

// Creates a new folder only this user can enter, under $TMPDIR or /tmp, named prefix-XXXXXX.
Result<std::filesystem::path> make_private_temp_dir(std::string_view prefix);

}  // namespace pv::os
