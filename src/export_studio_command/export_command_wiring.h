#pragma once
// The export and delivery commands on the dispatcher: `cancel_export` and `open_folder`, both inline on the UI
// thread and neither blocking it (the one only sets the running export's flag, the other hands the file
// manager's request to a thread of its own), and the tasks `copy_export_file` and
// `drag_export_file` (the drag itself runs on the UI thread).
//
// Threads: register before the dispatcher runs; the operations run where the command table says.

#include "commands/dispatcher.h"

namespace pv::export_studio_command {

void register_export_commands(commands::Dispatcher& dispatcher);

}  // namespace pv::export_studio_command
