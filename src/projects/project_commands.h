#pragma once
// The project commands of the front end as plain functions: each takes its arguments already read by the
// dispatcher and answers the reply as compact JSON text, or the error text the front end shows.
// Synchronous commands run on the front end's command thread; project_thumbnail blocks for one ffmpeg run and
// belongs on the blocking pool.

#include <string>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "projects/projects_env.h"

namespace pv::projects::commands {

using Reply = Result<std::string>;  // compact JSON text

Reply list_recent_projects(const ProjectsEnv& env);
Reply get_recovery_project(const ProjectsEnv& env);
Reply load_project_document(const ProjectsEnv& env, const std::string& project_path);
Reply rename_project(const ProjectsEnv& env, const std::string& project_path, const std::string& name);
Reply set_project_open_state(const ProjectsEnv& env, const std::string& project_path, bool is_open);
Reply save_project_editor_state(const ProjectsEnv& env, const std::string& project_path,
                                const nlohmann::json& editor_state, double duration_seconds);
Reply create_recording_project(const ProjectsEnv& env);
Reply get_recording_storage_status(const ProjectsEnv& env);
Reply get_recording_directory(const ProjectsEnv& env);
Reply set_recording_directory(const ProjectsEnv& env, const std::string& directory);
Reply delete_recording(const ProjectsEnv& env, const std::string& path);
Reply load_zoom_segments(const ProjectsEnv& env, const std::string& output_dir);
// segments: the argument value, a JSON array of zoom segments (read here by the record's argument rules).
Reply save_zoom_segments(const ProjectsEnv& env, const std::string& output_dir, const nlohmann::json& segments);
Reply project_thumbnail(const ProjectsEnv& env, const std::string& project_path);
// path_exists of the command layer: the path rules, then whether the item exists.
Reply path_exists(const ProjectsEnv& env, const std::string& path);

}  // namespace pv::projects::commands
