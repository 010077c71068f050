#pragma once
// Plugs the recorder into the application: the recording, capture-list and camera commands into the
// dispatcher, and the recorder state into the projects environment (the running recording's folder). A
// started recording shows the recording-control window (src/windows) in place of the main window.
//
// Called once while the application is assembled, on the main thread, before the event loop runs. The
// operations run where the dispatcher runs them: handlers on the UI thread, start/stop as runtime tasks; the
// camera file's remux runs on the runtime's blocking pool and answers from there.

#include <memory>

#include "common/error.h"
#include "recording_commands/recorder_services.h"

namespace pv::commands {
class Dispatcher;
}
namespace pv::shell {
class App;
}
namespace pv::runtime {
class Runtime;
}

namespace pv::recording_commands {

// What a recording needs of the platform alone: the session's display and window lists, the status's display
// size, the chosen sound devices, the global runtime's blocking pool, the platform's input and video threads.
// The events, overlays, usage events and projects environment are left for the caller.
recorder::RecorderServices platform_recorder_services();

// The services of the real application: the platform's, with the shell's events and windows.
recorder::RecorderServices app_recorder_services(shell::App& app);

void register_recording_commands(commands::Dispatcher& dispatcher, runtime::Runtime& runtime);

// The projects environment asks the recorder state for the running recording's folder.
void connect_recorder_to_projects(shell::App& app);

// A camera window that goes away while its recording is neither finalised nor discarded leaves no partial
// camera file: its page cannot be relied on to finish a call while it unloads.
void discard_camera_recording_with_its_window(shell::App& app);

}  // namespace pv::recording_commands
