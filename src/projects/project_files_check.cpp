#include "projects/project_files_check.h"

#include "common/recording_files.h"
#include "db/events_db.h"
#include "db/events_io.h"
#include "projects/take_media.h"

namespace pv::projects {
namespace fs = std::filesystem;

namespace {

using records::ProjectFileCheck;
using records::ProjectFileState;

// A file that is not there: a name that is missing, or something other than a file in its place.
bool is_missing(const fs::path& path) {
  std::error_code error;
  return !fs::is_regular_file(path, error);
}

ProjectFileCheck unreadable(const char* file, std::string reason) {
  return ProjectFileCheck{file, ProjectFileState::unreadable, std::move(reason)};
}

ProjectFileCheck check_video(const fs::path& folder) {
  const char* file = recording_files::final_video;
  if (is_missing(folder / file)) return ProjectFileCheck{file, ProjectFileState::missing, std::nullopt};
  if (auto video = playable_video(folder / file); !video) return unreadable(file, video.error().to_string());
  return ProjectFileCheck{file, ProjectFileState::ok, std::nullopt};
}

ProjectFileCheck check_events(const fs::path& folder) {
  const char* file = recording_files::events_db;
  if (is_missing(folder / file)) return ProjectFileCheck{file, ProjectFileState::missing, std::nullopt};
  auto store = db::open_events_db(folder / file, db::OpenMode::read_only);
  if (!store) return unreadable(file, store.error().to_string());
  // The session row may still be on its way (a stop writes it last); that the tables read is what counts.
  if (auto session = db::find_session_metadata(**store); !session) return unreadable(file, session.error().to_string());
  if (auto frames = db::read_frame_events(**store); !frames) return unreadable(file, frames.error().to_string());
  return ProjectFileCheck{file, ProjectFileState::ok, std::nullopt};
}

}  // namespace

records::ProjectFilesReport check_project_files(const fs::path& folder) {
  return records::ProjectFilesReport{check_video(folder), check_events(folder)};
}

}  // namespace pv::projects
