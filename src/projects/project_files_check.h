#pragma once
// Whether the two files the editor opens are whole: raw.mp4 (the picture and the sound) and events.db (the
// cursor, the clicks and the keys). The editor says on the page which one is broken and what still works,
// from the state of each, never from the wording of an error. The report also gives each file's full path and
// the camera's recording, so the page plays and exports the files named here and nowhere else.
//
// No state; reads the files only (the event store read-only). Any thread; it opens the video, so the command
// runs it on the blocking pool.

#include <filesystem>

#include "records/project.h"

namespace pv::projects {

records::ProjectFilesReport check_project_files(const std::filesystem::path& folder);

}  // namespace pv::projects
