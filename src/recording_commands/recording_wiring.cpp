#include "recording_commands/recording_wiring.h"

#include <spdlog/spdlog.h>

#include <filesystem>
#include <optional>
#include <variant>

#include "common/window_labels.h"
#include "capture/video_capture_thread.h"
#include "client_events/client_events.h"
#include "commands/dispatcher.h"
#include "desktop/displays.h"
#include "json/json.h"
#include "os/shell/app.h"
#include "projects/projects_env.h"
#include "recorder/camera_recording.h"
#include "recording_commands/audio_sources.h"
#include "recording_commands/platform_streams.h"
#include "recording_commands/recorder_commands.h"
#include "recording_commands/recording_shortcuts.h"
#include "recording_commands/status_display.h"
#include "runtime/runtime.h"
#include "windows/recording_controls.h"
#include "windows/shell_window_system.h"

namespace pv::recording_commands {
namespace {

using commands::CommandContext;
using commands::Outcome;

constexpr const char* main_label = window_labels::main;
constexpr const char* overlay_prefix = window_labels::overlay_prefix;

template <class T>
Outcome reply(const Result<T>& result) {
  return result ? Outcome::success_text(json::to_compact(*result)) : Outcome::failure(result.error().to_string());
}

std::shared_ptr<recorder::RecorderState> recorder_state(shell::App& app) {
  return app.state<recorder::RecorderState>();
}

// The running recording's rectangle on the desktop, which the controls keep out of.
std::optional<windows::RecordedRegion> recorded_region(recorder::RecorderState& state) {
  return std::as_const(state).with_slot(
      [](const std::optional<recorder::RecordingSession>& slot) -> std::optional<windows::RecordedRegion> {
        if (!slot) return std::nullopt;
        const capture::RecordingSettings& settings = slot->settings;
        const desktop::CaptureBounds b =
            desktop::capture_target_bounds(settings.target, settings.capture_width, settings.capture_height);
        return windows::RecordedRegion{
            {static_cast<int>(b.x), static_cast<int>(b.y), static_cast<int>(b.width), static_cast<int>(b.height)},
            std::holds_alternative<desktop::DisplayTarget>(settings.target)};
      });
}

Status show_recording_controls(shell::App& app, const std::optional<windows::RecordedRegion>& region) {
  windows::ShellWindowSystem ws(app);
  return windows::show_recording_controls(ws, windows::diagnostic_window_log(), region);
}

void hold_recording_shortcuts(shell::App& app) {
  const records::RecordingShortcuts shortcuts = load_recording_shortcuts(recording_shortcuts_file());
  Status held = recording_shortcut_grab().hold(shortcuts, [&app](std::string_view action) {
    if (Status sent = app.emit(recording_shortcut_event, std::string(action)); !sent) {
      spdlog::error("Failed to send the recording shortcut {}: {}", action, sent.error().to_string());
    }
  });
  if (!held) {
    spdlog::warn("Recording shortcuts are not available: {}", held.error().to_string());
    return;
  }
  spdlog::info("Recording shortcuts held: pause/resume {}, stop {}", shortcuts.pause_resume, shortcuts.stop);
}

Status close_recording_controls(shell::App& app) {
  windows::ShellWindowSystem ws(app);
  return windows::close_recording_controls(ws);
}

void show_main(shell::App& app) {
  if (auto main = app.window(main_label)) {
    (void)main->show();
    (void)main->focus();
  }
}

recorder::CameraWindowLookup camera_window(shell::App& app) {
  return [&app]() -> Result<std::optional<recorder::CameraWindowGeometry>> {
    auto camera = app.window(window_labels::camera);
    if (!camera) return std::optional<recorder::CameraWindowGeometry>{};
    // Our camera window has no decorations, so its outer corner is its client area's corner.
    PV_TRY(auto position, camera->outer_position());
    PV_TRY(auto size, camera->inner_size());
    return std::optional<recorder::CameraWindowGeometry>(recorder::CameraWindowGeometry{
        static_cast<double>(position.x), static_cast<double>(position.y), static_cast<double>(size.width)});
  };
}

Outcome start_recording_command(CommandContext& c) {
  shell::App& app = c.app;
  auto config = json::from_argument<records::RecordingConfig>(c.args.json("config"));
  if (!config) return Outcome::failure(config.error().to_string());
  spdlog::info("[PERF] Native start requested output_dir=\"{}\"", config->output_dir);
  auto state = recorder_state(app);
  auto services = app_recorder_services(app);
  std::optional<Result<records::RecordingStatus>> status;
  runtime::Runtime::global().run_blocking(
      [&] { status = recorder::start_recording_blocking(*config, *state, services); });
  if (!status) return Outcome::failure("Start recording task failed: the task ended without a result");
  if (!*status) {
    if (!state->starting.load() && !state->busy()) {
      (void)close_recording_controls(app);
      show_main(app);
    }
    return Outcome::failure(status->error().to_string());
  }
  const auto shown_at = std::chrono::steady_clock::now();
  Status shown = show_recording_controls(app, recorded_region(*state));
  if (!shown) {
    spdlog::error("Failed to open recording controls: {}", shown.error().to_string());
    show_main(app);
  }
  spdlog::info(
      "[PERF] Native recording controls request completed elapsed_ms={}",
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - shown_at).count());
  hold_recording_shortcuts(app);
  return reply(*status);
}

Outcome stop_recording_command(CommandContext& c) {
  auto state = recorder_state(c.app);
  auto metadata = recorder::stop_recording(*state, app_recorder_services(c.app));
  if (!state->busy()) recording_shortcut_grab().release();
  if (!metadata) return Outcome::failure(metadata.error().to_string());
  // The reply is a JSON string that holds the metadata's compact JSON text.
  return Outcome::success(json::to_compact(*metadata));
}

}  // namespace

recorder::RecorderServices platform_recorder_services() {
  recorder::RecorderServices s;
  s.streams = platform_stream_starters();
  s.list_displays = [] { return desktop::list_displays(); };
  s.list_windows = []() -> Result<std::vector<records::WindowInfo>> {
    // There the take's window is the one the desktop's dialog picks; the program's list would not hold it.
    if (capture::desktop_picks_windows()) return std::vector<records::WindowInfo>{desktop::desktop_dialog_window()};
    return desktop::list_capture_windows();
  };
  s.primary_display_size = status_primary_display_size;
  s.chosen_audio_sources = [] { return chosen_sources(load_audio_source_choice(audio_source_choice_file())); };
  s.run_blocking = [](const std::function<void()>& work) { runtime::Runtime::global().run_blocking(work); };
  return s;
}

recorder::RecorderServices app_recorder_services(shell::App& app) {
  recorder::RecorderServices s = platform_recorder_services();
  s.emit = [&app](const std::string& name, const nlohmann::json& payload) { return app.emit(name, payload); };
  s.close_selection_overlays = [&app] {
    for (const auto& label : app.window_labels()) {
      if (label.rfind(overlay_prefix, 0) != 0) continue;
      if (auto w = app.window(label)) (void)w->close();
    }
  };
  s.record_usage_event = [](std::string_view name) { client_events::record_usage_event(name); };
  s.projects_env = []() -> const projects::ProjectsEnv& { return projects::app_projects_env(); };
  return s;
}

void connect_recorder_to_projects(shell::App& app) {
  projects::ProjectsEnv& env = projects::app_projects_env();
  env.recording_in_progress_dir = [&app]() -> Result<std::optional<std::filesystem::path>> {
    auto state = recorder_state(app);
    if (!state) return std::optional<std::filesystem::path>{};
    return state->running_folder();
  };
  env.folders_being_written = [&app]() -> Result<std::vector<std::filesystem::path>> {
    auto state = recorder_state(app);
    if (!state) return std::vector<std::filesystem::path>{};
    return state->active_folders();
  };
}

void discard_camera_recording_with_its_window(shell::App& app) {
  app.add_window_event_listener([](shell::Window& window, const shell::WindowEvent& event) {
    if (event.kind != shell::WindowEventKind::destroyed || window.label() != window_labels::camera) return;
    if (Status discarded = recorder::discard_unfinished_camera_recording(projects::app_projects_env()); !discarded) {
      spdlog::error("Failed to discard the unfinished camera recording: {}", discarded.error().to_string());
    }
  });
}

void register_recording_commands(commands::Dispatcher& d, runtime::Runtime& runtime) {
  d.set_operation("get_recording_status", [](CommandContext& c) {
    return reply(recorder::get_recording_status(*recorder_state(c.app), app_recorder_services(c.app)));
  });
  d.set_operation("pause_recording", [](CommandContext& c) {
    return reply(recorder::set_recording_paused(*recorder_state(c.app), app_recorder_services(c.app), true));
  });
  d.set_operation("resume_recording", [](CommandContext& c) {
    return reply(recorder::resume_recording(*recorder_state(c.app), app_recorder_services(c.app)));
  });
  d.set_operation("get_displays", [](CommandContext&) {
    auto displays = desktop::list_displays();
    if (!displays) return Outcome::failure(displays.error().to_string());
    return Outcome::success_text(json::to_compact(*displays));
  });
  d.set_operation("get_capture_windows", [](CommandContext&) {
    auto windows = desktop::list_capture_windows();
    if (!windows) return Outcome::failure(windows.error().to_string());
    return Outcome::success_text(json::to_compact(*windows));
  });
  d.set_operation("get_window_choice", [](CommandContext&) {
    return Outcome::success(std::string(capture::window_choice_name(capture::window_choice())));
  });
  d.set_operation("get_temp_dir", [](CommandContext&) {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) dir = "/tmp";
    spdlog::warn("Recording temp directory resolved to {}", dir.string());
    return Outcome::success(dir.string());
  });
  d.set_operation("get_recording_shortcuts", [](CommandContext&) {
    return reply(Result<records::RecordingShortcuts>(load_recording_shortcuts(recording_shortcuts_file())));
  });
  d.set_operation("set_recording_shortcuts", [](CommandContext& c) {
    return reply(
        save_recording_shortcuts(recording_shortcuts_file(), {c.args.string("pauseResume"), c.args.string("stop")}));
  });
  d.set_operation("start_recording", start_recording_command);
  d.set_operation("stop_recording", stop_recording_command);

  d.set_operation("begin_camera_recording", [](CommandContext& c) {
    auto services = app_recorder_services(c.app);
    return Outcome::from(recorder::begin_camera_recording(projects::app_projects_env(), c.args.string("outputDir"),
                                                          c.args.string("container"), *recorder_state(c.app),
                                                          camera_window(c.app), services.stop));
  });
  d.set_operation("append_camera_recording_chunk", [](CommandContext& c) {
    return Outcome::from(
        recorder::append_camera_recording_chunk(projects::app_projects_env(), c.call.body, c.call.headers));
  });
  // The remux takes seconds on a loaded machine: it runs on the blocking pool, so every window stays live, and
  // the reply is sent when it is done.
  d.set_operation("finalize_camera_recording", [&runtime](CommandContext& c) {
    std::string container = c.args.string("container");
    auto path = recorder::finish_camera_recording(projects::app_projects_env(), c.args.string("outputDir"), container);
    if (!path) return Outcome::failure(path.error().to_string());
    shell::Responder reply = c.call.reply;
    runtime.spawn_blocking([reply, path = *path, container] {
      auto size = recorder::save_finished_camera_recording(path, container);
      if (size) {
        reply.resolve(nlohmann::json(*size));
      } else {
        reply.reject(nlohmann::json(size.error().to_string()));
      }
    });
    return Outcome::later();
  });
  d.set_operation("discard_camera_recording", [](CommandContext& c) {
    return Outcome::from(recorder::discard_camera_recording(projects::app_projects_env(), c.args.string("outputDir"),
                                                            c.args.string("container")));
  });
  d.set_operation("load_camera_recording_layout", [](CommandContext& c) {
    auto layout = recorder::load_camera_recording_layout(projects::app_projects_env(), c.args.string("outputDir"));
    return layout ? Outcome::success(*layout) : Outcome::failure(layout.error().to_string());
  });
}

}  // namespace pv::recording_commands
