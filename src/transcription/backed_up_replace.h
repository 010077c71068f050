#pragma once
// The replacement protocol of the transcript and the model settings: the new bytes go to "<name>.tmp"
// (flushed to disk), an existing file moves to "<name>.bak", the temporary file is renamed into place, the
// folder is flushed and the backup removed. At every moment the file or its backup holds a whole version, and
// after a power loss the renamed file never holds torn bytes. Any thread; callers serialise writers of one file.

#include <filesystem>
#include <functional>
#include <string_view>

#include "common/error.h"

namespace pv::transcription {

struct ReplaceTexts {
  std::string_view write;   // the temporary file could not be written
  std::string_view backup;  // the old file could not be moved aside
  std::string_view save;    // the temporary file could not be moved into place
};

// Renames from over to; tests replace it to make one rename fail.
using RenameFn = std::function<Status(const std::filesystem::path& from, const std::filesystem::path& to)>;
Status rename_path(const std::filesystem::path& from, const std::filesystem::path& to);

Status replace_with_backup(const std::filesystem::path& path, std::string_view bytes, const ReplaceTexts& texts,
                           const RenameFn& rename = rename_path);

}  // namespace pv::transcription
