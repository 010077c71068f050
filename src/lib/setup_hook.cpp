#include "lib/setup_hook.h"

#include <mutex>
#include <optional>
#include <thread>

#include "common/window_labels.h"
#include "client_events/app_foreground.h"
#include "client_events/client_events.h"
#include "common/guarded.h"
#include "export/tools/export_temp_dir.h"
#include "lib/setup_steps.h"
#include "media_io/h264_file_writer.h"
#include "os/fs/fs.h"
#include "projects/projects_env.h"
#include "projects/recording_roots.h"
#include "runtime/runtime.h"
#include "transcription/model_download.h"
#include "transcription/transcription_wiring.h"

namespace pv::app {

namespace {

// The warm-up thread, joined once the event loop has ended.
std::mutex warmup_mutex;
std::optional<std::jthread> warmup_thread;  // guarded by warmup_mutex

class MainWindow final : public SetupWindow {
public:
  explicit MainWindow(shell::Window window) : window_(std::move(window)) {}
  Result<bool> is_focused() override { return window_.is_focused(); }
  Result<bool> is_visible() override { return window_.is_visible(); }
  Status set_shadow(bool on) override { return window_.set_shadow(on); }
  Status show() override { return window_.show(); }
  Status focus() override { return window_.focus(); }

private:
  shell::Window window_;
};

// What a run that was killed could not remove: the exports' temporary folders (each beside its output) and a
// model download's partial file. A take it left unfinished is finished by the library's first answer.
void remove_leftovers_of_a_killed_run(shell::App& app) {
  export_tools::set_temp_dir_parent_list(os::app_data_dir() / "export-temp-folders");
  export_tools::sweep_listed_temp_dir_parents();
  transcription::remove_stale_model_partials(transcription::app_transcription_env(app, runtime::Runtime::global()));
}

}  // namespace

Status setup_hook(shell::App& app) {
  SetupServices s;
  s.log_dir = [] { return Result<std::filesystem::path>(os::log_dir()); };
  s.app_data_dir = [] { return Result<std::filesystem::path>(os::app_data_dir()); };
  s.keep_log_guard = [&app](diagnostics::LogWriterGuard guard) {
    if (!app.state<diagnostics::LogPipeline>()) app.manage(std::move(guard));
  };
  s.main_window = [&app]() -> std::unique_ptr<SetupWindow> {
    auto window = app.window(window_labels::main);
    if (!window) return nullptr;
    return std::make_unique<MainWindow>(*window);
  };
  s.start_usage_reporting = [](const std::filesystem::path& dir) { client_events::start_usage_reporting(dir); };
  s.note_app_foreground = [] { return client_events::note_app_foreground(); };
  // The recording roots are granted through the projects environment (the assembly connects it to the shell's
  // asset scope).
  projects::ProjectsEnv& env = projects::app_projects_env();
  s.allow_recording_roots = [&env] { return projects::allow_recording_roots_in_asset_scope(env); };
  s.allow_default_projects_folder = [&env]() -> Status {
    PV_TRY(std::filesystem::path data, env.app_data_dir());
    return env.allow_asset_folder(data / projects::default_projects_folder_name);
  };
  s.start_encoder_warmup = [] {
    // A refused thread is logged; the warm-up only shortens the first recording's start.
    auto thread = spawn_thread("encoder warm-up", media_io::encoder_warmup_thread);
    if (!thread) return;
    std::lock_guard lock(warmup_mutex);
    warmup_thread = std::move(*thread);
  };
  PV_TRY_STATUS(run_setup_steps(s));
  remove_leftovers_of_a_killed_run(app);
  return ok();
}

void join_encoder_warmup() {
  std::optional<std::jthread> thread;
  {
    std::lock_guard lock(warmup_mutex);
    thread.swap(warmup_thread);
  }
}  // joined here

void window_event_listener(shell::Window& window, const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEventKind::focused) return;
  if (!client_events::is_foreground_window_label(window.label())) return;
  client_events::note_app_foreground();
}

}  // namespace pv::app
