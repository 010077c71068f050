#pragma once
// The export and delivery commands on the dispatcher: `cancel_export` (inline, on the UI thread; it only sets
// the running export's flag, so it never blocks).
//
// Threads: register before the dispatcher runs; the operations run where the command table says.

#include "commands/dispatcher.h"

namespace pv::export_studio_command {

void register_export_commands(commands::Dispatcher& dispatcher);

}  // namespace pv::export_studio_command
