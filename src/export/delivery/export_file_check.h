#pragma once
// The check every delivery command makes before it touches a file the front end names: the path resolved to
// its canonical form, and only an existing regular file whose extension is exactly "mp4" or "gif" accepted.
//
// Threads: any thread; reads the file system only.

#include <filesystem>
#include <string>

#include "common/error.h"

namespace pv::export_delivery {

inline constexpr const char* choose_export_file_text = "Choose an exported MP4 or GIF file";

// The canonical path (links resolved), or the system's text when it cannot be resolved, or
// "Choose an exported MP4 or GIF file".
Result<std::filesystem::path> check_export_file(const std::string& path);

}  // namespace pv::export_delivery
