// The display server of the session the program runs in (session_kind.h says which kind that is).
#include <spdlog/spdlog.h>

#include "os/display/display.h"
#include "os/session/session_kind.h"

namespace pv::os {

Result<std::unique_ptr<DisplayServer>> connect_display_server() {
  if (current_session_kind() == SessionKind::wayland) {
    auto wayland = connect_wayland_display_server();
    if (wayland) return wayland;
    // A session that calls itself Wayland but reaches no compositor (an X program started from a Wayland
    // login with DISPLAY only) still has its X server to ask.
    spdlog::debug("display server: {}; asking X", wayland.error().to_string());
  }
  return connect_x_display_server();
}

}  // namespace pv::os
