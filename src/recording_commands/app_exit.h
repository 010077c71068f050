#pragma once
// exit_app: the program ends with code 0, but never in the middle of a recording or an export. A running
// export is cancelled and its end (its temporary files removed) waited for; a running recording is stopped
// first by the ordinary stop sequence (raw.mp4 muxed, events.db and the project written, the finalisation
// events sent), a start under way is let finish and then stopped, and a stop under way is waited for; the
// diagnostic log is drained when the event loop has ended (lib/application.cpp). SIGTERM, SIGINT and SIGHUP
// take the same road (exit_after_finishing).
//
// Threads: the command is answered on the UI thread; the waiting and the stop run as a runtime task.

#include <chrono>
#include <functional>

#include "recording_commands/recorder_services.h"

namespace pv::commands {
class Dispatcher;
}
namespace pv::shell {
class App;
}

namespace pv::recording_commands {

// How long a start or a finalisation already under way is waited for before the exit goes ahead anyway.
inline constexpr std::chrono::seconds exit_wait_limit{60};

// Whether the recorder holds anything that an exit now would leave unfinished.
bool recording_would_be_lost(recorder::RecorderState& state);

// Finishes whatever the recorder holds (see above), then calls quit. Blocks; run it as a runtime task.
void finish_recording_then(recorder::RecorderState& state, const recorder::RecorderServices& services,
                           const std::function<void()>& quit);

// The road of exit_app: returns at once. When something would be lost, the waiting runs as a runtime task, the
// loop ends after it, and the answer is true; else the loop ends now.
bool exit_after_finishing(shell::App& app);

void register_exit_command(commands::Dispatcher& dispatcher);

}  // namespace pv::recording_commands
