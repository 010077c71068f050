// Moving a finished recording into its project folder: a rename where possible, else a copy and a removal.
#include "projects/path_text.h"
#include "projects/project_library.h"

namespace pv::projects {
namespace fs = std::filesystem;

Status move_recording_into_project(const fs::path& source, const fs::path& target) {
  if (!path_exists(source)) return Error("Recording directory does not exist: " + source.string());
  std::error_code error;
  if (fs::symlink_status(target, error).type() != fs::file_type::not_found && !error) {
    return Error("Project directory already exists: " + target.string());
  }
  fs::rename(source, target, error);
  if (!error) return ok();
  // Typically another volume: the rename's own failure no longer matters once the copy is made.
  PV_TRY_STATUS(copy_recording_tree(source, target));
  fs::remove_all(source, error);
  if (error) return Error("Failed to remove temporary recording after copy: " + system_error_text(error));
  return ok();
}

Status copy_recording_tree(const fs::path& source, const fs::path& target) {
  std::error_code error;
  fs::create_directories(target, error);
  if (error) return Error("Failed to create project directory: " + system_error_text(error));
  fs::directory_iterator entries(source, error);
  if (error) return Error("Failed to read recording directory: " + system_error_text(error));
  for (fs::directory_iterator end; entries != end; entries.increment(error)) {
    if (error) return Error("Failed to read recording entry: " + system_error_text(error));
    const fs::path from = entries->path();
    const fs::path to = target / from.filename();
    std::error_code entry_error;
    const fs::file_status link_status = entries->symlink_status(entry_error);
    if (entry_error) return Error("Failed to read recording entry: " + system_error_text(entry_error));
    if (fs::is_symlink(link_status)) {
      // A link is copied as a link: following it could pull in (or loop over) files outside the recording.
      if (fs::symlink_status(to, entry_error).type() != fs::file_type::not_found) fs::remove(to, entry_error);
      fs::copy_symlink(from, to, entry_error);
      if (entry_error) return Error("Failed to copy " + from.string() + ": " + system_error_text(entry_error));
    } else if (fs::is_directory(link_status)) {
      PV_TRY_STATUS(copy_recording_tree(from, to));
    } else {
      fs::copy_file(from, to, fs::copy_options::overwrite_existing, entry_error);
      if (entry_error) return Error("Failed to copy " + from.string() + ": " + system_error_text(entry_error));
    }
  }
  if (error) return Error("Failed to read recording entry: " + system_error_text(error));
  return ok();
}

}  // namespace pv::projects
