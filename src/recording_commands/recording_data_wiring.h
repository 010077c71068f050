#pragma once
// Plugs the recording data commands (get_recording_metadata, load_recording_events, load_frame_events) into the
// dispatcher. Called once while the application is assembled, on the main thread, before the event loop runs;
// the commands then run on the thread that delivers the front end's calls.

namespace pv::commands {
class Dispatcher;
}

namespace pv::recording_commands {

void register_recording_data_commands(commands::Dispatcher& dispatcher);

}  // namespace pv::recording_commands
