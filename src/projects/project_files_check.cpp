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

ProjectFileCheck checked(const fs::path& folder, const char* file, ProjectFileState state,
                         std::optional<std::string> reason = std::nullopt) {
  return ProjectFileCheck{file, (folder / file).string(), state, std::move(reason)};
}

ProjectFileCheck check_video(const fs::path& folder) {
  const char* file = recording_files::final_video;
  if (is_missing(folder / file)) return checked(folder, file, ProjectFileState::missing);
  if (auto video = playable_video(folder / file); !video) {
    return checked(folder, file, ProjectFileState::unreadable, video.error().to_string());
  }
  return checked(folder, file, ProjectFileState::ok);
}

ProjectFileCheck check_events(const fs::path& folder) {
  const char* file = recording_files::events_db;
  if (is_missing(folder / file)) return checked(folder, file, ProjectFileState::missing);
  auto store = db::open_events_db(folder / file, db::OpenMode::read_only);
  if (!store) return checked(folder, file, ProjectFileState::unreadable, store.error().to_string());
  // The session row may still be on its way (a stop writes it last); that the tables read is what counts.
  if (auto session = db::find_session_metadata(**store); !session) {
    return checked(folder, file, ProjectFileState::unreadable, session.error().to_string());
  }
  if (auto frames = db::read_frame_events(**store); !frames) {
    return checked(folder, file, ProjectFileState::unreadable, frames.error().to_string());
  }
  return checked(folder, file, ProjectFileState::ok);
}

// The camera window's recorder sends MP4 or WebM, whichever the webview can encode; MP4 first, as the export
// takes it.
std::optional<std::string> camera_video_path(const fs::path& folder) {
  for (const char* container : {"mp4", "webm"}) {
    const fs::path path = folder / recording_files::camera_video(container);
    if (!is_missing(path)) return path.string();
  }
  return std::nullopt;
}

}  // namespace

records::ProjectFilesReport check_project_files(const fs::path& folder) {
  return records::ProjectFilesReport{check_video(folder), check_events(folder), camera_video_path(folder)};
}

}  // namespace pv::projects
