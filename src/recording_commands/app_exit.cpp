#include "recording_commands/app_exit.h"

#include <spdlog/spdlog.h>

#include <thread>

#include "commands/dispatcher.h"
#include "export/command/export_jobs.h"
#include "os/shell/app.h"
#include "recording_commands/recorder_commands.h"
#include "recording_commands/recording_wiring.h"
#include "runtime/runtime.h"

namespace pv::recording_commands {
namespace {

// A start or a finalisation signals nothing when it ends, so the exit looks again at this pace.
constexpr std::chrono::milliseconds exit_poll_interval{20};

// Waits while the condition holds, at most until the deadline; true when it no longer holds.
template <class Condition>
bool wait_while(Condition condition, std::chrono::steady_clock::time_point deadline) {
  while (condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(exit_poll_interval);
  }
  return true;
}

}  // namespace

bool recording_would_be_lost(recorder::RecorderState& state) {
  return state.starting.load() || state.busy() || !state.active_folders().empty();
}

void finish_recording_then(recorder::RecorderState& state, const recorder::RecorderServices& services,
                           const std::function<void()>& quit) {
  const auto deadline = std::chrono::steady_clock::now() + exit_wait_limit;
  if (!wait_while([&] { return state.starting.load(); }, deadline)) {
    spdlog::warn("Exit: the recording start did not end in time; exiting anyway");
  }
  if (state.busy()) {
    spdlog::info("Exit requested during a recording; stopping it first");
    auto stopped = recorder::stop_recording(state, services);
    if (stopped) {
      spdlog::info("Exit: the recording was finalized");
    } else {
      spdlog::error("Exit: the recording could not be stopped: {}", stopped.error().to_string());
    }
  }
  // Another caller's stop may still be finishing its files.
  if (!wait_while([&] { return !state.active_folders().empty(); }, deadline)) {
    spdlog::warn("Exit: the recording's finalization did not end in time; exiting anyway");
  }
  quit();
}

bool exit_after_finishing(shell::App& app) {
  auto state = app.state<recorder::RecorderState>();
  auto jobs = app.state<export_command::ExportJobs>();
  const bool exporting = jobs && jobs->cancel_running();
  if (exporting) spdlog::info("Exit requested during an export; cancelling it first");
  if (!exporting && (!state || !recording_would_be_lost(*state))) {
    app.exit(0);
    return false;
  }
  // The stop blocks for seconds and needs the UI thread for its events, so it runs as a task; the process
  // ends with the loop.
  runtime::Runtime::global().spawn([&app, state, jobs] {
    auto quit = [&app, jobs] {
      const auto deadline = std::chrono::steady_clock::now() + exit_wait_limit;
      if (jobs && !wait_while([&] { return jobs->running(); }, deadline)) {
        spdlog::warn("Exit: the cancelled export did not end in time; exiting anyway");
      }
      app.exit(0);
    };
    if (state) {
      finish_recording_then(*state, app_recorder_services(app), quit);
    } else {
      quit();
    }
  });
  return true;
}

void register_exit_command(commands::Dispatcher& d) {
  d.set_operation("exit_app", [](commands::CommandContext& c) {
    // The reply is never read when the exit waits: the process ends with the loop.
    return exit_after_finishing(c.app) ? commands::Outcome::later() : commands::Outcome::success();
  });
}

}  // namespace pv::recording_commands
