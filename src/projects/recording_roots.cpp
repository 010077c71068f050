#include "projects/recording_roots.h"

#include <cstdio>

#include "json/json.h"
#include "projects/file_io.h"
#include "projects/path_text.h"

namespace pv::projects {
namespace fs = std::filesystem;

namespace {

constexpr double bytes_per_gigabyte = 1073741824.0;

Result<fs::path> app_data_folder(const ProjectsEnv& env) {
  if (!env.app_data_dir) return Error("application data folder unknown");
  return env.app_data_dir();
}

// The configured folders in file order; an absent file means none were chosen.
Result<std::vector<fs::path>> configured_folders(const fs::path& settings) {
  std::error_code error;
  auto bytes = read_file_bytes(settings, error);
  if (!bytes) {
    if (error == std::errc::no_such_file_or_directory) return std::vector<fs::path>{};
    return Error("Unable to read recording storage settings: " + system_error_text(error))
        .with_kind(ErrorKind::settings_unreadable);
  }
  auto entries = json::from_text<std::vector<std::string>>(*bytes);
  if (!entries)
    return entries.error().context("Invalid recording storage settings").with_kind(ErrorKind::settings_unreadable);
  std::vector<fs::path> folders;
  for (auto& entry : *entries) folders.emplace_back(std::move(entry));
  return folders;
}

void add_unless_present(std::vector<fs::path>& list, const fs::path& path) {
  for (const auto& taken : list) {
    if (paths_equal(taken, path)) return;
  }
  list.push_back(path);
}

}  // namespace

Result<fs::path> recording_storage_settings_path(const ProjectsEnv& env) {
  PV_TRY(fs::path data, app_data_folder(env));
  return data / recording_storage_file_name;
}

Result<std::vector<fs::path>> recording_roots(const ProjectsEnv& env) {
  PV_TRY(fs::path settings, recording_storage_settings_path(env));
  auto data = app_data_folder(env);
  if (!data) return data.error().context("Failed to resolve projects directory");
  fs::path default_root = *data / default_projects_folder_name;
  PV_TRY(auto configured, configured_folders(settings));
  std::vector<fs::path> roots;
  for (const auto& folder : configured) add_unless_present(roots, folder);
  add_unless_present(roots, default_root);
  return roots;
}

Result<fs::path> current_recording_directory(const ProjectsEnv& env) {
  PV_TRY(auto roots, recording_roots(env));
  return roots.front();
}

Result<DiskSpaceCheck> available_disk_space(const ProjectsEnv& env, const fs::path& folder) {
  auto available = env.free_space ? env.free_space(folder) : system_free_space(folder);
  if (!available) return available.error().context("Failed to read available disk space");
  DiskSpaceCheck space;
  space.available_bytes = *available;
  space.minimum_bytes = minimum_free_bytes;
  space.sufficient = *available >= minimum_free_bytes;
  return space;
}

std::string gigabytes_text(uint64_t bytes) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / bytes_per_gigabyte);
  return text;
}

Result<std::string> get_recording_directory(const ProjectsEnv& env) {
  PV_TRY(fs::path current, current_recording_directory(env));
  return current.string();
}

Result<DiskSpaceCheck> get_recording_storage_status(const ProjectsEnv& env) {
  std::optional<fs::path> running;
  if (env.recording_in_progress_dir) {
    PV_TRY(running, env.recording_in_progress_dir());
  }
  fs::path folder;
  if (running) {
    folder = *running;
  } else {
    PV_TRY(folder, current_recording_directory(env));
  }
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return Error("Failed to create projects directory: " + system_error_text(error));
  return available_disk_space(env, folder);
}

Status ensure_disk_space_to_continue(const ProjectsEnv& env) {
  PV_TRY(DiskSpaceCheck space, get_recording_storage_status(env));
  if (space.sufficient) return ok();
  return Error("Recording cannot continue because less than 2 GB of disk space remains (" +
               gigabytes_text(space.available_bytes) + " GB available).");
}

Result<std::string> set_recording_directory(const ProjectsEnv& env, const std::string& directory) {
  fs::path picked(directory);
  if (!is_absolute_path(picked)) return Error("Choose an absolute recording folder");

  fs::path target = picked / chosen_folder_name;
  std::error_code error;
  fs::create_directories(target, error);
  if (error) return Error("Unable to create recording folder: " + system_error_text(error));

  PV_TRY(fs::path chosen, canonical_path(target));
  PV_TRY(DiskSpaceCheck space, available_disk_space(env, chosen));
  if (!space.sufficient) return Error("The recording folder needs at least 2 GB of free space");

  auto probe = ExclusiveTempFile::create(chosen);
  if (!probe) return probe.error().context("Recording folder is not writable");

  PV_TRY(auto roots, recording_roots(env));
  std::vector<fs::path> kept;
  for (const auto& root : roots) {
    auto canonical_root = canonical_path(root);
    if (canonical_root && paths_equal(*canonical_root, chosen)) continue;
    if (!canonical_root) {
      // A root that cannot be resolved blocks nothing; it stays listed unless it names the same folder.
      if (!paths_equal(root, chosen)) kept.push_back(root);
      continue;
    }
    if (path_lies_within(chosen, *canonical_root) || path_lies_within(*canonical_root, chosen)) {
      return Error("Choose a folder outside the existing recording folders");
    }
    kept.push_back(root);
  }
  kept.insert(kept.begin(), chosen);

  PV_TRY(fs::path settings, recording_storage_settings_path(env));
  auto folder = parent_of(settings);
  if (!folder) return Error("Invalid storage settings path");
  fs::create_directories(*folder, error);
  if (error) return Error(system_error_text(error));

  PV_TRY(auto temp, ExclusiveTempFile::create(*folder));
  std::vector<std::string> entries;
  for (const auto& root : kept) entries.push_back(root.string());
  PV_TRY_STATUS(temp.write_all(json::to_compact(entries)));
  PV_TRY_STATUS(temp.flush());
  if (env.allow_asset_folder) PV_TRY_STATUS(env.allow_asset_folder(chosen));
  PV_TRY_STATUS(temp.persist(settings));
  (void)flush_folder(*folder);
  return chosen.string();
}

Status allow_recording_roots_in_asset_scope(const ProjectsEnv& env) {
  PV_TRY(auto roots, recording_roots(env));
  if (!env.allow_asset_folder) return ok();
  for (const auto& root : roots) PV_TRY_STATUS(env.allow_asset_folder(root));
  return ok();
}

}  // namespace pv::projects
