#pragma once
// The rules every project path from the front end passes before anything is read, written or deleted: the
// path must name a project folder directly inside a recording root, or something below such a folder.
// Links are resolved before containment is tested, so a link cannot lead out of the roots.
//
// No state, no lock; every call reads the roots and the file system anew. Any thread.

#include <filesystem>
#include <string>

#include "common/error.h"
#include "projects/projects_env.h"

namespace pv::projects {

// The canonical recording root that strictly contains the path.
Result<std::filesystem::path> validate_project_path(const ProjectsEnv& env, const std::string& path);
// The canonical project folder, a direct child of the root.
Result<std::filesystem::path> resolve_project_dir(const std::filesystem::path& root, const std::filesystem::path& path);
// The canonical path of a file or folder inside an existing project folder (the item itself may be missing).
Result<std::filesystem::path> resolve_project_resource(const std::filesystem::path& root,
                                                       const std::filesystem::path& path);

// validate_project_path then resolve_project_dir: the folder a project command works on.
Result<std::filesystem::path> resolve_project_folder(const ProjectsEnv& env, const std::string& path);

// Whether a file or folder inside a project exists (after the rules; a missing item is false, not a failure).
Result<bool> project_path_exists(const ProjectsEnv& env, const std::string& path);

// Deletes a project folder with everything in it; a project folder that is already gone counts as deleted.
// Refuses the folder of the recording in progress.
Status delete_recording(const ProjectsEnv& env, const std::string& path);

}  // namespace pv::projects
