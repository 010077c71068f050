#pragma once
// The main display's size for the recording status. The recording controls poll the status several times a
// second and every answer carries that size; opening and closing a display-server connection (X, or the Wayland
// compositor on a Wayland session) for each poll would cost a connection set-up per answer. Each thread therefore keeps
// one connection and asks the server for the current monitors on every call, so a display that is added, removed or
// resized shows in the next answer. A lost connection (the server went away) is replaced on the next call.
//
// Threads: any; each thread has its own connection, closed when the thread ends.

#include <cstdint>
#include <utility>

namespace pv::recording_commands {

// Width and height of the main display; 1920 x 1080 when there is no display server or no display.
std::pair<uint32_t, uint32_t> status_primary_display_size();

}  // namespace pv::recording_commands
