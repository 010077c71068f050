#include "projects/project_commands.h"

#include "json/json.h"
#include "projects/path_rules.h"
#include "projects/project_document.h"
#include "projects/project_library.h"
#include "projects/project_records.h"
#include "projects/recording_roots.h"
#include "projects/thumbnail.h"
#include "projects/zoom_segments.h"

namespace pv::projects::commands {

namespace {
constexpr const char* null_reply = "null";

Reply null_or_error(const Status& status) {
  if (!status) return status.error();
  return std::string(null_reply);
}
}  // namespace

Reply list_recent_projects(const ProjectsEnv& env) {
  PV_TRY(auto list, list_projects(env));
  return json::to_compact(list);
}

Reply get_recovery_project(const ProjectsEnv& env) {
  PV_TRY(auto offered, projects::get_recovery_project(env));
  return json::to_compact(offered);
}

Reply load_project_document(const ProjectsEnv& env, const std::string& project_path) {
  PV_TRY(auto document, projects::load_project_document(env, project_path));
  return json::to_compact(document);
}

Reply rename_project(const ProjectsEnv& env, const std::string& project_path, const std::string& name) {
  PV_TRY(auto document, projects::rename_project(env, project_path, name));
  return json::to_compact(document);
}

Reply set_project_open_state(const ProjectsEnv& env, const std::string& project_path, bool is_open) {
  return null_or_error(projects::set_project_open_state(env, project_path, is_open));
}

Reply save_project_editor_state(const ProjectsEnv& env, const std::string& project_path,
                                const nlohmann::json& editor_state, double duration_seconds) {
  PV_TRY(auto document, projects::save_project_editor_state(env, project_path, editor_state, duration_seconds));
  return json::to_compact(document);
}

Reply create_recording_project(const ProjectsEnv& env) {
  PV_TRY(auto created, projects::create_recording_project(env));
  return json::to_compact(created);
}

Reply get_recording_storage_status(const ProjectsEnv& env) {
  PV_TRY(DiskSpaceCheck space, projects::get_recording_storage_status(env));
  return json::to_compact(space);
}

Reply get_recording_directory(const ProjectsEnv& env) {
  PV_TRY(std::string folder, projects::get_recording_directory(env));
  return json::to_compact(folder);
}

Reply set_recording_directory(const ProjectsEnv& env, const std::string& directory) {
  PV_TRY(std::string folder, projects::set_recording_directory(env, directory));
  return json::to_compact(folder);
}

Reply delete_recording(const ProjectsEnv& env, const std::string& path) {
  return null_or_error(projects::delete_recording(env, path));
}

Reply load_zoom_segments(const ProjectsEnv& env, const std::string& output_dir) {
  PV_TRY(auto segments, projects::load_zoom_segments(env, output_dir));
  return json::to_compact(segments);
}

Reply save_zoom_segments(const ProjectsEnv& env, const std::string& output_dir, const nlohmann::json& segments) {
  PV_TRY(auto list, json::from_argument<std::vector<ZoomSegment>>(segments));
  return null_or_error(projects::save_zoom_segments(env, output_dir, list));
}

Reply project_thumbnail(const ProjectsEnv& env, const std::string& project_path) {
  PV_TRY(std::string path, projects::project_thumbnail(env, project_path));
  return json::to_compact(path);
}

Reply path_exists(const ProjectsEnv& env, const std::string& path) {
  PV_TRY(bool exists, project_path_exists(env, path));
  return std::string(exists ? "true" : "false");
}

}  // namespace pv::projects::commands
