#pragma once
// The project library: listing every project of every recording root, the recovery offer, creating the folder
// of a new recording, turning a finished recording into a project, and the clean-ups of failed recordings.
//
// No lock guards the library; a document being replaced while the list is read may be skipped for that call.
// list_projects and the commands run on the front end's command thread; create_project_from_recording on the
// blocking pool during a stop. Any thread is safe.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "projects/project_records.h"
#include "projects/projects_env.h"

namespace pv::projects {

// Where warnings of the listing go; by default the diagnostic log. Tests catch them here.
using WarningSink = std::function<void(const std::string& message)>;
void set_library_warning_sink(WarningSink sink);

Result<std::vector<ProjectSummary>> list_projects(const ProjectsEnv& env);
// The newest project still marked open that can be opened, or nullopt.
Result<std::optional<ProjectSummary>> get_recovery_project(const ProjectsEnv& env);

Result<RecordingStorageStatus> create_recording_project(const ProjectsEnv& env);
// The finished recording in folder becomes an editable project inside projects_dir; answers its folder.
Result<std::filesystem::path> create_project_from_recording(const ProjectsEnv& env,
                                                            const std::filesystem::path& projects_dir,
                                                            const std::filesystem::path& recording_folder,
                                                            double duration_seconds);
// Marks a project whose recording could not be finished; failures are swallowed.
void mark_project_interrupted(const ProjectsEnv& env, const std::filesystem::path& folder);
// Removes the folder made for a recording that failed to start; failures are swallowed.
void discard_unstarted_project(const ProjectsEnv& env, const std::string& recording_folder);

// "project-<ms>", then "-2" ... "-999" while taken, then "-<pid>".
std::string unique_project_folder_name(const std::filesystem::path& folder, int64_t time_ms);
// "Recording " with the local date and time "%Y-%m-%d %H:%M".
std::string default_project_name(int64_t time_ms);

Status move_recording_into_project(const std::filesystem::path& source, const std::filesystem::path& target);
// Copies a recording folder; symbolic links are copied as links, never followed.
Status copy_recording_tree(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace pv::projects
