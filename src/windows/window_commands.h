#pragma once
// The window commands of the front end, through the dispatcher: the main window's modes and the calling
// window's own operations (handlers, on the UI thread), and the secondary windows, the recording controls
// and the selection mode (tasks; their window work is handed to the UI thread).

namespace pv::commands {
class Dispatcher;
}

namespace pv::windows {

void register_window_commands(commands::Dispatcher& dispatcher);

}  // namespace pv::windows
