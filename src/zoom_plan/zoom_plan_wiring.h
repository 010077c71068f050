#pragma once
// Plugs generate_auto_zoom_plan into the dispatcher. Called once while the application is assembled, on the
// main thread, before the event loop runs. The ZoomSegment reader that checks the `segments` argument comes
// with the project commands (projects/project_command_wiring.h).

namespace pv::commands {
class Dispatcher;
}

namespace pv::zoom {

void register_zoom_plan_commands(commands::Dispatcher& dispatcher);

}  // namespace pv::zoom
