#pragma once
// Plugs the projects subsystem into the application: the front end's project commands into the dispatcher,
// and the webview shell's asset scope into the projects environment. Called once while the application is
// assembled, on the main thread, before the event loop runs.

namespace pv::commands {
class Dispatcher;
}
namespace pv::runtime {
class Runtime;
}
namespace pv::shell {
class App;
}

namespace pv::projects {

// The project, zoom-segment, recording-folder, delete, thumbnail and path_exists commands, and the reader of
// ZoomSegment arguments. The thumbnail's ffmpeg run goes to the runtime's blocking pool.
void register_project_commands(commands::Dispatcher& dispatcher, runtime::Runtime& runtime);

// Lets the projects environment widen the shell's asset scope (each recording root, recursively).
void connect_projects_to_shell(shell::App& app);

}  // namespace pv::projects
