#include "projects/take_recovery.h"

#include <algorithm>
#include <charconv>
#include <atomic>
#include <cmath>
#include <mutex>

#include "audio_capture/audio_mux.h"
#include "audio_capture/sync_marks.h"
#include "common/recording_files.h"
#include "db/events_db.h"
#include "db/events_io.h"
#include "diagnostics/diagnostic_log.h"
#include "os/media/source_reader.h"
#include "projects/path_rules.h"
#include "projects/path_text.h"
#include "projects/project_document.h"
#include "projects/project_library.h"
#include "projects/recording_roots.h"
#include "projects/take_media.h"

namespace pv::projects {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view log_target = "vireoscope_lib::projects";

// A frame rate read from a file is trusted within these bounds; outside them the recorder's default is used.
constexpr uint32_t lowest_frame_rate = 1;
constexpr uint32_t highest_frame_rate = 240;
constexpr uint32_t default_frame_rate = 30;

bool is_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

int64_t now_ms(const ProjectsEnv& env) { return env.now_ms ? env.now_ms() : system_now_ms(); }

// A write cut short by a full disk leaves an empty project.json.tmp beside the document; it holds nothing.
void remove_empty_document_leftover(const fs::path& folder) {
  const fs::path tmp = folder / (std::string(project_file_name) + ".tmp");
  std::error_code error;
  if (fs::is_regular_file(tmp, error) && fs::file_size(tmp, error) == 0 && !error) fs::remove(tmp, error);
}

// The frame rate the take was recorded at, as it kept it; otherwise the file's average, which a busy machine's
// dropped frames pull below the recorded rate.
uint32_t frame_rate_of(const fs::path& folder, const os::media::StreamSummary& video) {
  if (auto kept = audio_capture::read_sync_value(folder, audio_capture::frame_rate_mark);
      kept && *kept >= lowest_frame_rate && *kept <= highest_frame_rate) {
    return static_cast<uint32_t>(*kept);
  }
  const double rounded = std::round(video.frames_per_second);
  if (!(rounded >= lowest_frame_rate && rounded <= highest_frame_rate)) return default_frame_rate;
  return static_cast<uint32_t>(rounded);
}

// raw.mp4 as the stop would have left it: the take's video (raw_video.mp4) with its audio muxed in, lined up
// from the start times the take kept. A raw.mp4 that already plays (the stop's mux had finished) is kept.
Result<os::media::StreamSummary> finish_video(const fs::path& folder) {
  const fs::path final_video = folder / recording_files::final_video;
  const fs::path capture_video = folder / recording_files::capture_video;
  if (is_file(final_video)) {
    auto summary = playable_video(final_video);
    if (summary || !is_file(capture_video)) {
      if (!summary) return summary.error().context(std::string(recording_files::final_video) + " cannot be played");
      return summary;
    }
  }
  if (!is_file(capture_video)) return Error("no video of the take was saved");
  auto readable = playable_video(capture_video);
  if (!readable) return readable.error().context(std::string(recording_files::capture_video) + " cannot be played");
  PV_TRY(audio_capture::MuxOutcome muxed,
         audio_capture::mux_stranded_take_audio(capture_video, folder, frame_rate_of(folder, *readable)));
  for (const auto& warning : muxed.warnings) diagnostics::log_warn(log_target, warning);
  auto summary = playable_video(final_video);
  if (!summary) return summary.error().context(std::string(recording_files::final_video) + " cannot be played");
  return summary;
}

// The session row the stop would have written, from what the video holds; one already there is kept.
Status write_missing_session(const fs::path& folder, const ProjectDocument& document,
                             const os::media::StreamSummary& video) {
  PV_TRY(db::EventsDbHandle store, db::open_events_db(folder / recording_files::events_db));
  PV_TRY(std::optional<records::RecordingMetadata> existing, db::find_session_metadata(*store));
  if (existing) return ok();
  records::RecordingMetadata metadata;
  metadata.start_time_ns = static_cast<uint64_t>(std::max<int64_t>(document.created_at_ms, 0)) * 1'000'000;
  metadata.screen_width = video.width;
  metadata.screen_height = video.height;
  metadata.frame_rate = frame_rate_of(folder, video);
  metadata.display_points_width = video.width;
  metadata.display_points_height = video.height;
  metadata.precise_duration = video.video_seconds;
  return db::write_session_metadata(*store, metadata);
}

bool being_written(const ProjectsEnv& env, const fs::path& folder) {
  if (!env.folders_being_written) return false;
  auto busy = env.folders_being_written();
  if (!busy) return true;  // unknown: leave it alone
  auto mine = canonical_path(folder);
  return std::any_of(busy->begin(), busy->end(), [&](const fs::path& f) {
    auto written = canonical_path(f);
    return !mine || (written && paths_equal(*written, *mine));
  });
}

}  // namespace

bool needs_recovery(const fs::path& folder) {
  auto document = read_project_document(folder);
  if (!document || document->status == ProjectStatus::editing) return false;
  return is_file(folder / recording_files::capture_video) || is_file(folder / recording_files::final_video);
}

TakeRecovery recover_take(const ProjectsEnv& env, const fs::path& folder) {
  TakeRecovery outcome{folder, false, {}};
  auto document = read_project_document(folder);
  if (!document) {
    outcome.failure = document.error().to_string();
    return outcome;
  }
  auto saved = [&]() -> Result<double> {
    PV_TRY(os::media::StreamSummary video, finish_video(folder));
    if (Status session = write_missing_session(folder, *document, video); !session) {
      return session.error().context(std::string(recording_files::events_db) + " cannot be written");
    }
    return video.video_seconds;
  }();
  document->updated_at_ms = now_ms(env);
  if (saved) {
    document->status = ProjectStatus::editing;
    document->duration_seconds = stored_duration(*saved);
    document->recovered_at_ms = document->updated_at_ms;
    document->recovery_failure.reset();
    outcome.recovered = true;
  } else {
    outcome.failure = saved.error().to_string();
    document->recovery_failure = outcome.failure;
  }
  if (Status written = write_project_document(folder, *document); !written) {
    outcome.recovered = false;
    outcome.failure = written.error().context("project.json cannot be written").to_string();
  }
  return outcome;
}

namespace {

// Where the damaged document is kept when a new one replaces it.
constexpr const char* damaged_document_name = "project.json.damaged";

// When the project was made: the time in its folder's name ("project-<ms>", perhaps with "-<n>" after it),
// otherwise now.
int64_t created_ms_of(const ProjectsEnv& env, const fs::path& folder) {
  const std::string name = folder.filename().string();
  constexpr std::string_view prefix = "project-";
  if (name.rfind(prefix, 0) == 0) {
    int64_t ms = 0;
    const char* first = name.data() + prefix.size();
    auto [end, error] = std::from_chars(first, name.data() + name.size(), ms);
    if (error == std::errc() && end != first && ms > 0) return ms;
  }
  return now_ms(env);
}

}  // namespace

TakeRecovery recover_damaged_project(const ProjectsEnv& env, const fs::path& folder) {
  TakeRecovery outcome{folder, false, {}};
  if (read_project_document(folder)) {
    outcome.failure = "project.json of " + folder.string() + " is not damaged";
    return outcome;
  }
  if (being_written(env, folder)) {
    outcome.failure = "the recording in " + folder.string() + " is still being written";
    return outcome;
  }
  if (!has_playable_video(folder)) {
    outcome.failure = "no video of the take can be played";
    return outcome;
  }
  std::error_code error;
  fs::copy_file(folder / project_file_name, folder / damaged_document_name, fs::copy_options::overwrite_existing,
                error);
  if (error) {
    outcome.failure = "the damaged project.json cannot be kept aside: " + system_error_text(error);
    return outcome;
  }
  ProjectDocument document;
  document.id = folder.filename().string();
  document.created_at_ms = created_ms_of(env, folder);
  document.name = default_project_name(document.created_at_ms);
  document.updated_at_ms = now_ms(env);
  document.is_open = false;
  document.status = ProjectStatus::interrupted;
  if (Status written = write_project_document(folder, document); !written) {
    outcome.failure = written.error().context("project.json cannot be written").to_string();
    return outcome;
  }
  diagnostics::log_info(log_target, "Rebuilt the damaged project.json of " + folder.string());
  return recover_take(env, folder);
}

Result<records::ProjectSummary> recover_damaged_project_listed(const ProjectsEnv& env, const fs::path& folder) {
  TakeRecovery outcome = recover_damaged_project(env, folder);
  if (!outcome.recovered) return Error("The project could not be recovered: " + outcome.failure);
  PV_TRY(std::vector<records::ProjectSummary> listed, list_projects(env));
  auto wanted = canonical_path(folder);
  for (auto& summary : listed) {
    auto listed_folder = canonical_path(summary.path);
    if (wanted && listed_folder && paths_equal(*wanted, *listed_folder)) return std::move(summary);
  }
  return Error("The recovered project " + folder.string() + " is not in the library");
}

std::vector<TakeRecovery> recover_stranded_takes(const ProjectsEnv& env) {
  std::vector<TakeRecovery> done;
  auto roots = recording_roots(env);
  if (!roots) return done;
  for (const auto& root : *roots) {
    std::error_code error;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
      std::error_code kind;
      if (!it->is_directory(kind) || it->is_symlink(kind)) continue;
      const fs::path folder = it->path();
      if (being_written(env, folder)) continue;
      remove_empty_document_leftover(folder);
      if (!needs_recovery(folder)) continue;
      auto document = read_project_document(folder);
      if (document && document->recovery_failure) continue;  // tried at an earlier start; the files are as they were
      TakeRecovery outcome = recover_take(env, folder);
      if (outcome.recovered) {
        diagnostics::log_info(log_target, "Recovered the unfinished recording in " + folder.string());
      } else {
        diagnostics::log_warn(log_target,
                              "Could not recover the recording in " + folder.string() + ": " + outcome.failure);
      }
      done.push_back(std::move(outcome));
    }
  }
  return done;
}

namespace {
std::mutex pass_mutex;
std::atomic<bool> pass_ended = false;
}  // namespace

std::vector<TakeRecovery> recover_stranded_takes_once(const ProjectsEnv& env) {
  std::lock_guard lock(pass_mutex);
  if (pass_ended.load()) return {};
  auto done = recover_stranded_takes(env);
  pass_ended.store(true);
  return done;
}

bool stranded_takes_recovered() { return pass_ended.load(); }

}  // namespace pv::projects
