#pragma once
// Which kind of desktop session the program runs in. On a Wayland session an X11 program sees only the windows
// of other X11 programs (through Xwayland), so the screen is recorded through the desktop's screen-cast portal
// there, not through X.

#include <optional>
#include <string_view>

namespace pv::os {

enum class SessionKind { x11, wayland };

// The kind from the session's variables (either may be absent): a Wayland display to connect to, or a login
// session whose type is "wayland", is a Wayland session; anything else is X11.
SessionKind session_kind_from(std::optional<std::string_view> wayland_display,
                              std::optional<std::string_view> session_type);

// The kind of this process's session, from WAYLAND_DISPLAY and XDG_SESSION_TYPE.
SessionKind current_session_kind();

// "X11" or "Wayland", for the log.
std::string_view session_kind_name(SessionKind kind);

}  // namespace pv::os
