#pragma once
// The commands the command layer answers itself: the fixed answers of this platform, the application's exit,
// the log folder, the camera-window query and the console relay.

#include "commands/dispatcher.h"

namespace pv::commands {

void register_core_commands(Dispatcher& dispatcher);

}  // namespace pv::commands
