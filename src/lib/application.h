#pragma once
// Process entry and application assembly: the one place that puts the program together.
//
// Threads: everything here runs on the main thread, except the context builder, which runs on a thread of its
// own with an 8 MiB stack while the main thread waits for it.

#include <functional>

#include "commands/dispatcher.h"
#include "common/error.h"
#include "os/shell/app.h"

namespace pv::app {

// The shell's plug-ins, in their order: the opener, the child-process shell, the native dialogs, the updater.
void add_plugins(shell::App& app);
// RecorderState, UpdaterService, ExportJobs, in that order, each empty.
void manage_state(shell::App& app);
// The types the dispatcher reaches by the keys `state` and `jobs`.
commands::StateTypes state_types();
// Every command operation that is built into this program.
void register_commands(commands::Dispatcher& dispatcher);
// The window-event listener.
void on_window_event(shell::Window& window, const shell::WindowEvent& event);
// The setup hook: runs on the main thread once the configured windows exist.
Status setup(shell::App& app);

// Plug-ins, state, the dispatcher (installed as the command handler), the listener and the setup hook.
void assemble(shell::App& app, commands::Dispatcher& dispatcher);

// Builds the generated context (configuration and embedded assets) on a thread with an 8 MiB stack. A thread
// that cannot be made panics; a builder that fails ends the process with code 101.
shell::Context build_context(const std::function<Result<shell::Context>()>& builder);
Result<shell::Context> generated_context();

// Writes the log lines still queued (waiting at most a few seconds): a process that ends without running
// destructors would drop them.
void drain_diagnostic_log(shell::App& app);

// Assembles and runs the application until it exits; a failure to run it panics.
void run();
// The process entry: answers --help and --version (and refuses unknown arguments) without a display, else
// hands control to run() and answers exit code 0 when it returns.
int program_entry(int argc, char** argv);

}  // namespace pv::app
