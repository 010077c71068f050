#include "lib/application.h"

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include <spdlog/spdlog.h>

#include "client_events/usage_commands.h"
#include "commands/core_commands.h"
#include "common/panic.h"
#include "common/system_error_text.h"
#include "diagnostics/diagnostic_log.h"
#include "export/command/export_command_wiring.h"
#include "json/json.h"
#include "lib/command_line.h"
#include "lib/config.h"
#include "lib/embedded_assets.h"
#include "lib/managed_state.h"
#include "lib/setup_hook.h"
#include "os/memory/memory.h"
#include "projects/project_command_wiring.h"
#include "recording_commands/app_exit.h"
#include "recording_commands/audio_source_wiring.h"
#include "recording_commands/recording_data_wiring.h"
#include "recording_commands/recording_wiring.h"
#include "projects/recording_roots.h"
#include "records/recording.h"
#include "runtime/runtime.h"
#include "updater_service/update_commands.h"
#include "transcription/openmp_wait_policy.h"
#include "transcription/transcription_wiring.h"
#include "windows/window_commands.h"
#include "zoom_plan/zoom_plan_wiring.h"

namespace pv::app {

namespace {
// The context's builder runs on a thread of its own with this stack, whatever the main thread's limit. The
// asset table it takes is static data (a span over the generated arrays), so none of it lies on that stack.
constexpr size_t context_stack_bytes = 8 * 1024 * 1024;
// A writer stalled on a full disk must not keep the process from ending.
constexpr std::chrono::seconds log_drain_limit{5};
}  // namespace

void add_plugins(shell::App& app) {
  // The opener also takes the links the user clicks in a webview (the shell sends those to it).
  app.add_plugin({"opener", nullptr});
  app.add_plugin({"shell", nullptr});
  app.add_plugin({"dialog", nullptr});
  app.add_plugin({"updater", nullptr});
}

void manage_state(shell::App& app) {
  app.manage(std::make_shared<RecorderState>());
  app.manage(std::make_shared<UpdaterService>());
  app.manage(std::make_shared<ExportJobs>());
}

commands::StateTypes state_types() { return {typeid(RecorderState), typeid(UpdaterService), typeid(ExportJobs)}; }

void register_commands(commands::Dispatcher& dispatcher) {
  commands::register_core_commands(dispatcher);
  windows::register_window_commands(dispatcher);
  dispatcher.set_record_reader("RecordingConfig", [](const nlohmann::json& value) -> std::optional<std::string> {
    auto config = json::from_argument<records::RecordingConfig>(value);
    if (!config) return config.error().to_string();
    return std::nullopt;
  });
  projects::register_project_commands(dispatcher, runtime::Runtime::global());
  recording_commands::register_recording_data_commands(dispatcher);
  recording_commands::register_recording_commands(dispatcher, runtime::Runtime::global());
  recording_commands::register_audio_source_commands(dispatcher);
  zoom::register_zoom_plan_commands(dispatcher);
  client_events::register_usage_commands(dispatcher);
  export_command::register_export_commands(dispatcher, runtime::Runtime::global(),
                                           export_command::zero_copy_render_loop());
  transcription::register_transcription_commands(dispatcher, runtime::Runtime::global());
  recording_commands::register_exit_command(dispatcher);
}

// The updater asks the assembly whether a recording or an export would be lost, and how to quit.
void register_updater_commands(shell::App& app, commands::Dispatcher& dispatcher) {
  updater::InstallHooks hooks;
  hooks.busy = [&app] {
    if (auto recorder = app.state<RecorderState>()) {
      if (recorder->starting.load() || !recorder->active_folders().empty() || recorder->busy()) return true;
    }
    if (auto jobs = app.state<ExportJobs>(); jobs && jobs->running()) return true;
    return false;
  };
  hooks.quit = [&app] { app.exit(0); };  // as exit_app
  UpdaterSettings settings = updater_settings();
  updater::register_update_commands(dispatcher, runtime::Runtime::global(),
                                    updater::build_update_check_config(settings.endpoint, version), settings.pubkey,
                                    std::move(hooks));
}

void on_window_event(shell::Window& window, const shell::WindowEvent& event) { window_event_listener(window, event); }

Status setup(shell::App& app) { return setup_hook(app); }

void assemble(shell::App& app, commands::Dispatcher& dispatcher) {
  // Before any recording or export: what their threads free goes back to the system, not into idle arenas.
  os::return_freed_memory_promptly();
  add_plugins(app);
  manage_state(app);
  projects::connect_projects_to_shell(app);
  recording_commands::connect_recorder_to_projects(app);
  recording_commands::discard_camera_recording_with_its_window(app);
  register_commands(dispatcher);
  register_updater_commands(app, dispatcher);
  dispatcher.install();
  app.add_window_event_listener(on_window_event);
  app.set_setup(setup);
  // A logout, `systemctl stop` or Ctrl-C ends the program as the toolbar's quit does.
  app.set_termination_handler([&app](int signal) {
    spdlog::info("Signal {} received; ending the program", signal);
    (void)recording_commands::exit_after_finishing(app);
  });
}

Result<shell::Context> generated_context() { return shell::Context{app_config(), embedded_assets()}; }

shell::Context build_context(const std::function<Result<shell::Context>()>& builder) {
  struct Job {
    const std::function<Result<shell::Context>()>* builder;
    std::optional<Result<shell::Context>> result;
  } job{&builder, std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, context_stack_bytes);
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* data) -> void* {
        auto* j = static_cast<Job*>(data);
        pthread_setname_np(pthread_self(), "create-context");
        j->result = (*j->builder)();
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) panic(std::string("unable to create thread with 8MiB stack: ") + system_error_message(rc));
  pthread_join(thread, nullptr);
  if (!job.result || !*job.result) {
    if (job.result) std::fprintf(stderr, "%s\n", job.result->error().to_string().c_str());
    std::fprintf(stderr, "the generated application context panicked during creation\n");
    std::fflush(stderr);
    std::_Exit(panic_exit_code);
  }
  return std::move(**job.result);
}

void drain_diagnostic_log(shell::App& app) {
  if (auto log = app.state<diagnostics::LogPipeline>()) (void)log->drain(log_drain_limit);
}

void run() {
  // The application outlives run() on purpose: a task that finishes after the loop has ended still settles its
  // reply against a live (if stopped) shell instead of freed memory. The process ends right after.
  auto* app = new shell::App();
  auto* dispatcher = new commands::Dispatcher(*app, runtime::Runtime::global(), state_types());
  assemble(*app, *dispatcher);
  shell::Context context = build_context(generated_context);
  Status status = app->run(std::move(context));
  join_encoder_warmup();
  // The process does not wait for the log's writer thread: what is still queued is written now.
  drain_diagnostic_log(*app);
  if (!status) panic("error while running application: " + status.error().to_string());
  if (app->exit_code() != 0) std::_Exit(app->exit_code());
}

int program_entry(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const CommandLineAnswer answer = answer_command_line(args, {"pennyvale", product_name, version, identifier});
  if (!answer.run) {
    if (!print_command_line_answer(answer)) {
      std::fprintf(stderr, "pennyvale: cannot write to standard output\n");
      return 1;
    }
    return answer.exit_code;
  }
  transcription::start_with_passive_openmp_wait(argv);
  run();
  return 0;
}

}  // namespace pv::app
