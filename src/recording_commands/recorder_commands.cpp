#include "recording_commands/recorder_commands.h"

#include <spdlog/spdlog.h>

#include <thread>

#include "common/recording_files.h"
#include "json/json.h"
#include "projects/path_rules.h"
#include "projects/project_document.h"
#include "projects/project_library.h"
#include "projects/recording_roots.h"
#include "recorder/capture_geometry.h"
#include "os/memory/memory.h"

namespace pv::recorder {
namespace {

namespace fs = std::filesystem;
using steady = std::chrono::steady_clock;

// Gives the starting flag back on every way out of a start that claimed it.
struct StartingClaim {
  std::atomic<bool>& flag;
  ~StartingClaim() { flag.store(false); }
};

// Whether the folder is a fresh project made for this recording: its document says "recording" and nothing
// was recorded into it yet. Only such a folder may be removed when the start fails; a finished project aimed
// at by mistake must survive.
bool is_fresh_recording_project(const fs::path& folder) {
  auto document = projects::read_project_document(folder);
  if (!document || document->status != projects::ProjectStatus::recording) return false;
  std::error_code ec;
  return !fs::exists(folder / recording_files::events_db, ec) && !fs::exists(folder / recording_files::final_video, ec);
}

void discard_if_fresh(const RecorderServices& services, const fs::path& folder, bool fresh_before_start) {
  if (!fresh_before_start) return;
  auto document = projects::read_project_document(folder);
  if (!document || document->status != projects::ProjectStatus::recording) return;
  projects::discard_unstarted_project(services.projects_env(), folder.string());
}

// The code of the reason the take records no clicks or keys, for the page to tell the user what to do.
std::optional<std::string> input_unavailable_of(const RecordingSession& session) {
  if (!session.input_stream) return std::nullopt;
  std::optional<Error> why = session.input_stream->unavailable();
  if (!why) return std::nullopt;
  return why->code().empty() ? std::string("input_devices_missing") : why->code();
}

records::RecordingStatus status_of(const RecordingSession& session, std::pair<uint32_t, uint32_t> screen) {
  records::RecordingStatus status;
  status.is_recording = session.is_recording->load();
  status.is_paused = session.shared->pause_clock.paused();
  status.elapsed_ms =
      session.video_stream ? elapsed_ms_for(session.video_stream->frame_count(), session.settings.frame_rate) : 0;
  status.screen_width = screen.first;
  status.screen_height = screen.second;
  status.output_dir = session.settings.output_dir.string();
  if (std::optional<Error> failed = session.capture_failure->first()) status.capture_failure = failed->to_string();
  if (session.shared->encoder_overloaded.load(std::memory_order_acquire)) status.encoder_overloaded = true;
  status.input_unavailable = input_unavailable_of(session);
  return status;
}

std::pair<uint32_t, uint32_t> primary_size(const RecorderServices& services) {
  if (services.primary_display_size) return services.primary_display_size();
  return desktop::primary_display_size(services.list_displays());
}

// After the stop of a failed start: the store closes before its folder may be removed.
void close_and_discard(RecordingSession& session, const RecorderServices& services, bool fresh) {
  session.events_db.reset();
  discard_if_fresh(services, session.settings.output_dir, fresh);
}

// The session's threads run: stop them (the outcome is not the start's concern), then drop the folder.
void abandon_started(RecordingSession& session, const RecorderServices& services, bool fresh) {
  (void)stop_recording_session(session, services.stop);
  close_and_discard(session, services, fresh);
}

}  // namespace

Result<records::RecordingStatus> start_recording_blocking(const records::RecordingConfig& config, RecorderState& state,
                                                          const RecorderServices& services) {
  const auto t0 = steady::now();
  bool expected = false;
  if (!state.starting.compare_exchange_strong(expected, true)) return Error("A recording is already starting");
  StartingClaim claim{state.starting};
  {
    if (state.busy()) return Error("A recording is already in progress");
  }
  spdlog::warn(
      "start_recording received: output_dir={}, audio_enabled={}, mic_enabled={}, show_cursor={}, frame_rate={}",
      config.output_dir, config.audio_enabled, config.mic_enabled, config.show_cursor, config.frame_rate);
  // The encoder ticker paces by the frame rate; 0 frames per second is no recording at all.
  if (config.frame_rate == 0) return Error("Frame rate must be at least 1 frame per second");

  services.close_selection_overlays();
  std::this_thread::sleep_for(services.overlay_settle);

  PV_TRY(auto displays, services.list_displays());
  if (displays.empty()) return Error("No displays available for capture");
  PV_TRY(auto resolved, resolve_capture_target(config, displays, services.list_windows));
  spdlog::info("[PERF] Capture target resolved output_dir=\"{}\" elapsed_ms={}", config.output_dir, ms_since(t0));

  const projects::ProjectsEnv& env = services.projects_env();
  PV_TRY(auto root, projects::validate_project_path(env, config.output_dir));
  PV_TRY(auto folder, projects::resolve_project_dir(root, config.output_dir));
  const bool fresh = is_fresh_recording_project(folder);

  audio_capture::ChosenSources audio_sources =
      services.chosen_audio_sources ? services.chosen_audio_sources() : audio_capture::ChosenSources{};
  RecordingSession session = new_recording_session(recording_settings(config, resolved, folder, audio_sources));
  // The start's reply names the size that is recorded; the session itself goes into the slot below.
  const uint32_t width = session.settings.capture_width;
  const uint32_t height = session.settings.capture_height;
  // Protected from deletion from here on; given back on every failure below.
  state.claim_active_folder(folder);
  struct ActiveGuard {
    RecorderState& state;
    const fs::path& folder;
    bool keep = false;
    ~ActiveGuard() {
      if (!keep) state.release_active_folder(folder);
    }
  } active{state, folder};

  // Before the first frame's wait begins: a slow first-use probe of the capture delays this start, never fails it.
  if (services.streams.prepare_video) services.streams.prepare_video(session.settings.target);
  Status started = start_recording_session(session, services.streams);
  if (!started) {
    close_and_discard(session, services, fresh);
    return started.error();
  }
  spdlog::warn("Recording session initialized at {}", folder.string());
  spdlog::info("[PERF] Capture session initialized output_dir=\"{}\" elapsed_ms={}", folder.string(), ms_since(t0));

  if (!session.first_frame_receiver) {
    abandon_started(session, services, fresh);
    return Error("Recording did not provide a first-frame signal");
  }
  FirstFrameReceiver receiver = std::move(*session.first_frame_receiver);
  session.first_frame_receiver.reset();
  auto first = receiver.recv_for(services.first_frame_timeout, channel_timeout_text, channel_closed_text);
  if (!first) {
    auto stopped = stop_recording_session(session, services.stop);
    close_and_discard(session, services, fresh);
    // A session without a first frame has no frames to check, so that refusal of the stop is no cleanup fault.
    if (!stopped && !stopped.error().is(ErrorKind::no_frames)) {
      return Error("Recording failed before the first frame (" + first.error().to_string() +
                   "); cleanup reported: " + stopped.error().to_string());
    }
    return first.error().context("Recording failed before the first frame");
  }
  spdlog::info("[PERF] Native first frame confirmed output_dir=\"{}\" elapsed_ms={}", folder.string(), ms_since(t0));
  session.shared->first_frame.set_unix_ns(*first);

  const std::optional<std::string> input_note = input_unavailable_of(session);
  Status emitted = ok();
  // The session is in the slot before the page hears of it, so a pause or stop sent at once finds it.
  std::optional<RecordingSession> refused = state.with_slot([&](std::optional<RecordingSession>& slot) {
    slot.emplace(std::move(session));
    emitted = services.emit("recording-started", folder.string());
    return emitted ? std::nullopt : std::exchange(slot, std::nullopt);
  });
  if (refused) {
    abandon_started(*refused, services, fresh);  // never joined under the lock
    return emitted.error().context("Failed to notify recording start");
  }
  services.record_usage_event("recording_started");
  active.keep = true;
  records::RecordingStatus status;
  status.is_recording = true;
  status.screen_width = width;
  status.screen_height = height;
  status.output_dir = folder.string();
  status.input_unavailable = input_note;
  return status;
}

Result<records::RecordingStatus> set_recording_paused(RecorderState& state, const RecorderServices& services,
                                                      bool paused) {
  auto screen = primary_size(services);
  return state.with_slot([&](std::optional<RecordingSession>& slot) -> Result<records::RecordingStatus> {
    if (!slot) return Error("No recording in progress");
    RecordingSession& session = *slot;
    if (!session.is_recording->load()) return Error("Not recording");
    uint64_t now = services.stop.unix_now_ns();
    if (paused) {
      session.shared->pause_clock.pause(now);
    } else {
      session.shared->pause_clock.resume(now);
    }
    records::RecordingStatus status = status_of(session, screen);
    Status emitted = services.emit("recording-pause-changed", status.is_paused);
    if (!emitted) return emitted.error().context("Failed to notify pause state");
    return status;
  });
}

Result<records::RecordingStatus> resume_recording(RecorderState& state, const RecorderServices& services) {
  PV_TRY_STATUS(projects::ensure_disk_space_to_continue(services.projects_env()));
  return set_recording_paused(state, services, false);
}

Result<records::RecordingStatus> get_recording_status(RecorderState& state, const RecorderServices& services) {
  auto screen = primary_size(services);
  return state.with_slot([&](const std::optional<RecordingSession>& slot) -> Result<records::RecordingStatus> {
    if (slot) return status_of(*slot, screen);
    records::RecordingStatus status;
    status.screen_width = screen.first;
    status.screen_height = screen.second;
    return status;
  });
}

Result<records::RecordingMetadata> stop_recording(RecorderState& state, const RecorderServices& services) {
  const auto t0 = steady::now();
  std::optional<RecordingSession> session = state.take_session();
  if (!session) return Error("No recording in progress");
  // The folder stays protected until this stop is over, whatever its outcome.
  const fs::path folder = session->settings.output_dir;
  struct ActiveRelease {
    RecorderState& state;
    const fs::path& folder;
    ~ActiveRelease() { state.release_active_folder(folder); }
  } release{state, folder};
  const std::string folder_text = folder.string();
  (void)services.emit("recording-finalizing", nullptr);

  std::optional<Result<records::RecordingMetadata>> stopped;
  services.run_blocking([&] {
    stopped = stop_recording_session(*session, services.stop);
    session.reset();
    os::return_free_memory();  // what the session's threads freed
  });
  if (!stopped) return Error("Stop recording task failed: the task ended without a result");
  const projects::ProjectsEnv& env = services.projects_env();
  if (!*stopped) {
    projects::mark_project_interrupted(env, folder);
    return stopped->error().context("Recording could not be finalized, but its files were kept in " + folder_text);
  }
  records::RecordingMetadata metadata = std::move(**stopped);

  auto root = projects::validate_project_path(env, folder_text);
  if (!root) {
    projects::mark_project_interrupted(env, folder);
    return root.error();
  }
  double duration = 0;
  if (metadata.precise_duration) {
    duration = *metadata.precise_duration;
  } else if (!metadata.events.empty()) {
    duration = static_cast<double>(metadata.events.back().timestamp_ns) / 1e9;
  }
  std::optional<Result<fs::path>> project;
  services.run_blocking([&] { project = projects::create_project_from_recording(env, *root, folder, duration); });
  if (!project) {
    projects::mark_project_interrupted(env, folder);
    return Error("Project persistence task failed: the task ended without a result");
  }
  if (!*project) {
    projects::mark_project_interrupted(env, folder);
    return project->error().context("Recording files were kept, but the project could not be saved");
  }
  spdlog::info("[PERF] Recording finalized event ready after {} ms", ms_since(t0));
  services.record_usage_event("recording_completed");
  Status emitted = services.emit("recording-finalized", (**project).string());
  if (!emitted) return emitted.error().context("Failed to notify recording completion");
  return metadata;
}

}  // namespace pv::recorder
