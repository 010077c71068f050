#include "projects/project_library.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <mutex>

#include "common/recording_files.h"
#include "diagnostics/diagnostic_log.h"
#include "projects/path_rules.h"
#include "projects/path_text.h"
#include "projects/project_document.h"
#include "projects/recording_roots.h"
#include "projects/take_media.h"

namespace pv::projects {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view log_target = "vireoscope_lib::projects";

// "-2" up to "-999" are tried before the process id is used without a test.
constexpr int last_numbered_suffix = 999;

std::mutex warning_mutex;
WarningSink& warning_sink() {
  static WarningSink sink = [](const std::string& message) { diagnostics::log_warn(log_target, message); };
  return sink;
}

void warn(const std::string& message) {
  WarningSink sink;
  {
    std::lock_guard lock(warning_mutex);
    sink = warning_sink();
  }
  if (sink) sink(message);
}

int64_t now_ms(const ProjectsEnv& env) { return env.now_ms ? env.now_ms() : system_now_ms(); }

bool is_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// An entry of that name exists, even a link that leads nowhere.
bool entry_exists(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

int64_t modified_ms(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
}

ProjectSummary damaged_summary(const fs::path& folder, const std::string& reason) {
  ProjectSummary summary;
  summary.id = folder.filename().string();
  summary.name = folder.filename().string();
  summary.path = folder.string();
  summary.created_at_ms = summary.updated_at_ms = modified_ms(folder / project_file_name);
  summary.status = ProjectStatus::interrupted;
  summary.can_open = false;
  summary.problem = std::string(project_file_name) + " is damaged: " + reason;
  // Only damaged folders are probed, so the listing stays a read of documents for the rest.
  summary.can_recover = has_playable_video(folder);
  return summary;
}

std::string missing_files_text(bool has_final_video, bool has_events) {
  using recording_files::events_db, recording_files::final_video;
  if (!has_final_video && !has_events) return std::string(final_video) + " and " + events_db + " are missing";
  return std::string(has_final_video ? events_db : final_video) + " is missing";
}

void sort_newest_first(std::vector<ProjectSummary>& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const ProjectSummary& a, const ProjectSummary& b) { return a.updated_at_ms > b.updated_at_ms; });
}

std::vector<ProjectSummary> list_root(const fs::path& root) {
  std::vector<ProjectSummary> listed;
  if (!path_exists(root)) return listed;
  std::error_code error;
  fs::directory_iterator entries(root, error);
  if (error) {
    warn("Unable to list recording folder " + root.string() +
         ": Failed to read projects directory: " + system_error_text(error));
    return listed;
  }
  for (fs::directory_iterator end; entries != end; entries.increment(error)) {
    if (error) break;
    std::error_code entry_error;
    if (!entries->is_directory(entry_error) || entry_error) continue;
    const fs::path folder = root / entries->path().filename();
    auto document = read_project_document(folder);
    if (!document) {
      // A folder with a document that cannot be read is still the user's recording: it is listed, damaged.
      if (!entry_exists(folder / project_file_name)) {
        warn("Skipping invalid project " + folder.string() + ": " + document.error().to_string());
        continue;
      }
      warn("Listing damaged project " + folder.string() + ": " + document.error().to_string());
      listed.push_back(damaged_summary(folder, document.error().to_string()));
      continue;
    }
    const bool has_final_video = is_file(folder / recording_files::final_video);
    const bool has_events = is_file(folder / recording_files::events_db);
    const bool can_open = has_final_video && has_events;
    const bool has_any_media = has_final_video || has_events || is_file(folder / recording_files::capture_video);
    // A folder made for a recording that never wrote anything is no project yet.
    if (!can_open && document->status != ProjectStatus::editing && !has_any_media) continue;
    ProjectSummary summary;
    summary.id = document->id;
    summary.name = document->name;
    summary.path = folder.string();
    summary.created_at_ms = document->created_at_ms;
    summary.updated_at_ms = document->updated_at_ms;
    summary.duration_seconds = document->duration_seconds;
    summary.is_open = document->is_open;
    summary.status = document->status;
    summary.can_open = can_open;
    summary.recovered = document->recovered_at_ms.has_value() && document->status == ProjectStatus::editing;
    if (document->recovery_failure) {
      summary.problem = "The recording could not be recovered: " + *document->recovery_failure;
    } else if (!can_open && document->status == ProjectStatus::editing) {
      summary.problem = missing_files_text(has_final_video, has_events);
    }
    listed.push_back(std::move(summary));
  }
  sort_newest_first(listed);
  return listed;
}

ProjectDocument new_document(const std::string& name, int64_t now, double duration, ProjectStatus status) {
  ProjectDocument document;
  document.schema_version = 1;
  document.id = name;
  document.name = default_project_name(now);
  document.created_at_ms = now;
  document.updated_at_ms = now;
  document.duration_seconds = duration;
  document.is_open = true;
  document.status = status;
  return document;
}

}  // namespace

void set_library_warning_sink(WarningSink sink) {
  std::lock_guard lock(warning_mutex);
  warning_sink() = std::move(sink);
}

Result<std::vector<ProjectSummary>> list_projects(const ProjectsEnv& env) {
  PV_TRY(auto roots, recording_roots(env));
  std::vector<ProjectSummary> all;
  for (const auto& root : roots) {
    auto listed = list_root(root);
    all.insert(all.end(), std::make_move_iterator(listed.begin()), std::make_move_iterator(listed.end()));
  }
  sort_newest_first(all);
  std::vector<ProjectSummary> unique;
  unique.reserve(all.size());
  for (auto& summary : all) {
    if (!unique.empty() && unique.back().path == summary.path) continue;
    unique.push_back(std::move(summary));
  }
  return unique;
}

Result<std::optional<ProjectSummary>> get_recovery_project(const ProjectsEnv& env) {
  PV_TRY(auto list, list_projects(env));
  for (auto& summary : list) {
    if (summary.is_open && summary.can_open) return std::optional<ProjectSummary>(std::move(summary));
  }
  return std::optional<ProjectSummary>{};
}

std::string unique_project_folder_name(const fs::path& folder, int64_t time_ms) {
  std::string base = "project-" + std::to_string(time_ms);
  if (!entry_exists(folder / base)) return base;
  for (int n = 2; n <= last_numbered_suffix; ++n) {
    std::string name = base + "-" + std::to_string(n);
    if (!entry_exists(folder / name)) return name;
  }
  return base + "-" + std::to_string(::getpid());
}

std::string default_project_name(int64_t time_ms) {
  std::time_t seconds = static_cast<std::time_t>(time_ms / 1000);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return std::string("Recording ") + text;
}

Result<RecordingStorageStatus> create_recording_project(const ProjectsEnv& env) {
  PV_TRY(fs::path folder, current_recording_directory(env));
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return Error("Failed to create projects directory: " + system_error_text(error));
  PV_TRY(DiskSpaceCheck space, available_disk_space(env, folder));
  if (!space.sufficient) {
    return Error("Not enough disk space to start recording. At least 2 GB is required; " +
                 gigabytes_text(space.available_bytes) + " GB is available.");
  }
  const int64_t now = now_ms(env);
  const std::string name = unique_project_folder_name(folder, now);
  const fs::path project = folder / name;
  PV_TRY_STATUS(write_project_document(project, new_document(name, now, 0.0, ProjectStatus::recording)));
  return RecordingStorageStatus{project.string(), space.available_bytes, space.minimum_bytes};
}

Result<fs::path> create_project_from_recording(const ProjectsEnv& env, const fs::path& projects_dir,
                                               const fs::path& recording_folder, double duration_seconds) {
  std::error_code error;
  fs::create_directories(projects_dir, error);
  if (error) return Error("Failed to create projects directory: " + system_error_text(error));
  const double duration = stored_duration(duration_seconds);

  if (path_lies_within(recording_folder, projects_dir)) {
    PV_TRY(ProjectDocument document, read_project_document(recording_folder));
    document.duration_seconds = duration;
    document.updated_at_ms = now_ms(env);
    document.is_open = true;
    document.status = ProjectStatus::editing;
    PV_TRY_STATUS(write_project_document(recording_folder, document));
    return recording_folder;
  }

  const int64_t now = now_ms(env);
  const std::string name = unique_project_folder_name(projects_dir, now);
  const fs::path target = projects_dir / name;
  PV_TRY_STATUS(move_recording_into_project(recording_folder, target));
  if (Status written = write_project_document(target, new_document(name, now, duration, ProjectStatus::editing));
      !written) {
    (void)move_recording_into_project(target, recording_folder);
    return written.error();
  }
  return target;
}

void mark_project_interrupted(const ProjectsEnv& env, const fs::path& folder) {
  auto document = read_project_document(folder);
  if (!document) return;
  document->is_open = false;
  document->status = ProjectStatus::interrupted;
  document->updated_at_ms = now_ms(env);
  (void)write_project_document(folder, *document);
}

void discard_unstarted_project(const ProjectsEnv& env, const std::string& recording_folder) {
  auto root = validate_project_path(env, recording_folder);
  if (!root) return;
  const fs::path folder(recording_folder);
  if (!path_lies_within(folder, *root) || !is_file(folder / project_file_name)) return;
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace pv::projects
