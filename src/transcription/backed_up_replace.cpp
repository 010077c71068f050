#include "transcription/backed_up_replace.h"

#include <cerrno>
#include <cstdio>

#include "projects/file_io.h"
#include "projects/path_text.h"
#include "transcription/texts.h"

namespace pv::transcription {
namespace fs = std::filesystem;

Status rename_path(const fs::path& from, const fs::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return Error(projects::system_error_text(errno));
  return ok();
}

Status replace_with_backup(const fs::path& path, std::string_view bytes, const ReplaceTexts& texts,
                           const RenameFn& rename) {
  const fs::path folder = path.parent_path();
  fs::path tmp = path;
  tmp += ".tmp";
  fs::path bak = path;
  bak += ".bak";

  if (Status written = projects::write_file_bytes(tmp, bytes, /*flush=*/true); !written) {
    return Error(texts::fill(texts.write, written.error().to_string()));
  }
  const bool had_file = projects::path_exists(path);
  if (had_file) {
    std::error_code ignored;
    fs::remove(bak, ignored);
    if (Status moved = rename(path, bak); !moved) {
      return Error(texts::fill(texts.backup, moved.error().to_string()));
    }
  }
  if (Status placed = rename(tmp, path); !placed) {
    if (projects::path_exists(bak)) (void)rename(bak, path);
    return Error(texts::fill(texts.save, placed.error().to_string()));
  }
  (void)projects::flush_folder(folder.empty() ? fs::path(".") : folder);
  std::error_code ignored;
  fs::remove(bak, ignored);
  return ok();
}

}  // namespace pv::transcription
