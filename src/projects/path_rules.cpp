#include "projects/path_rules.h"

#include "common/error_codes.h"
#include "projects/path_text.h"
#include "projects/recording_roots.h"

namespace pv::projects {
namespace fs = std::filesystem;

namespace {

constexpr const char* outside_roots_text = "Project path is outside the Pennyvale recording folders";
constexpr const char* outside_root_text = "Project path is outside the Pennyvale projects directory";

// The canonical form of a path that may not exist yet: its parent must exist and is resolved, the last name
// is kept as given. The error texts differ between the callers, so they are passed in.
struct MissingPathTexts {
  const char* no_parent;
  const char* parent_failed_prefix;  // nullptr: the system text alone
  const char* no_name;
};

Result<fs::path> canonical_or_through_parent(const fs::path& path, const char* exists_failed_prefix,
                                             const MissingPathTexts& texts) {
  if (path_exists(path)) {
    auto resolved = canonical_path(path);
    if (!resolved && exists_failed_prefix) return Error(exists_failed_prefix + resolved.error().to_string());
    return resolved;
  }
  auto parent = parent_of(path);
  if (!parent) return Error(texts.no_parent);
  auto canonical_parent = canonical_path(*parent);
  if (!canonical_parent) {
    if (texts.parent_failed_prefix) return Error(texts.parent_failed_prefix + canonical_parent.error().to_string());
    return canonical_parent.error();
  }
  auto name = last_name_of(path);
  if (!name) return Error(texts.no_name);
  return *canonical_parent / *name;
}

Result<fs::path> canonical_root(const fs::path& root) {
  auto resolved = canonical_path(root);
  if (!resolved) return resolved.error().context("Failed to resolve projects directory");
  return resolved;
}

}  // namespace

Result<fs::path> validate_project_path(const ProjectsEnv& env, const std::string& text) {
  PV_TRY(auto roots, recording_roots(env));
  fs::path path(text);
  if (!is_absolute_path(path) || has_parent_component(path)) {
    return Error("Project path must be absolute and cannot contain '..'");
  }
  PV_TRY(fs::path candidate,
         canonical_or_through_parent(path, nullptr, {"Invalid project path", nullptr, "Invalid project file name"}));
  for (const auto& root : roots) {
    auto resolved = canonical_path(root);
    if (!resolved) continue;  // a configured folder that has gone away
    if (path_lies_within(candidate, *resolved) && !paths_equal(candidate, *resolved)) return *resolved;
  }
  return Error(outside_roots_text);
}

Result<fs::path> resolve_project_dir(const fs::path& root, const fs::path& path) {
  PV_TRY(fs::path resolved_root, canonical_root(root));
  auto resolved = canonical_path(path);
  if (!resolved) {
    return resolved.error().context("Project does not exist").with_code(error_codes::folder_missing);
  }
  if (!path_lies_within(*resolved, resolved_root)) return Error(outside_root_text);
  auto parent = parent_of(*resolved);
  if (!parent || !paths_equal(*parent, resolved_root)) {
    return Error("Project path must identify a direct child of the projects directory");
  }
  return *resolved;
}

Result<fs::path> resolve_project_resource(const fs::path& root, const fs::path& path) {
  if (!is_absolute_path(path) || has_parent_component(path)) {
    return Error("Project resource path must be absolute and cannot contain '..'");
  }
  PV_TRY(fs::path resolved_root, canonical_root(root));
  PV_TRY(fs::path candidate, canonical_or_through_parent(
                                 path, "Failed to resolve project resource: ",
                                 {"Project resource has no parent directory",
                                  "Failed to resolve project resource parent: ", "Project resource has no file name"}));
  if (!path_lies_within(candidate, resolved_root)) {
    return Error("Project resource is outside the Pennyvale projects directory");
  }
  auto below = components_below(candidate, resolved_root);
  if (below.empty()) return Error("Project resource cannot be the projects directory itself");
  PV_TRY_STATUS(resolve_project_dir(resolved_root, resolved_root / below.front()));
  return candidate;
}

Result<fs::path> resolve_project_folder(const ProjectsEnv& env, const std::string& path) {
  PV_TRY(fs::path root, validate_project_path(env, path));
  return resolve_project_dir(root, fs::path(path));
}

Result<bool> project_path_exists(const ProjectsEnv& env, const std::string& path) {
  PV_TRY(fs::path root, validate_project_path(env, path));
  PV_TRY(fs::path resource, resolve_project_resource(root, fs::path(path)));
  return path_exists(resource);
}

Status delete_recording(const ProjectsEnv& env, const std::string& text) {
  fs::path path(text);
  PV_TRY(fs::path root, validate_project_path(env, text));
  if (path_exists(path)) {
    PV_TRY(fs::path folder, resolve_project_dir(root, path));
    if (env.folders_being_written) {
      PV_TRY(auto written, env.folders_being_written());
      for (const fs::path& being_written : written) {
        auto written_folder = canonical_path(being_written);
        if (written_folder && paths_equal(*written_folder, folder)) {
          return Error("Cannot delete the recording that is in progress");
        }
      }
    }
    std::error_code error;
    fs::remove_all(folder, error);
    if (error) return Error("Failed to delete recording: " + system_error_text(error));
    return ok();
  }
  PV_TRY(fs::path resolved_root, canonical_root(root));
  auto parent = parent_of(path);
  if (!parent) return Error(outside_root_text);
  auto resolved_parent = canonical_path(*parent);
  if (!resolved_parent) return resolved_parent.error().context("Failed to resolve project parent");
  if (paths_equal(*resolved_parent, resolved_root)) return ok();
  return Error(outside_root_text);
}

}  // namespace pv::projects
