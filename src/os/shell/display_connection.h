#pragma once
// Whether the display server's connection is gone (the compositor ended, as at a logout). GTK 3 answers a
// window's activation on Wayland with a loop over the connection that never ends once it is closed, at full
// CPU; calls like that are skipped then. Main thread only.

namespace pv::shell {

bool display_connection_lost();

}  // namespace pv::shell
