#include "os/session/session_kind.h"

#include <cstdlib>

namespace pv::os {
namespace {

std::optional<std::string_view> variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string_view(value);
}

}  // namespace

SessionKind session_kind_from(std::optional<std::string_view> wayland_display,
                              std::optional<std::string_view> session_type) {
  if (wayland_display && !wayland_display->empty()) return SessionKind::wayland;
  if (session_type && *session_type == "wayland") return SessionKind::wayland;
  return SessionKind::x11;
}

SessionKind current_session_kind() {
  return session_kind_from(variable("WAYLAND_DISPLAY"), variable("XDG_SESSION_TYPE"));
}

std::string_view session_kind_name(SessionKind kind) { return kind == SessionKind::wayland ? "Wayland" : "X11"; }

}  // namespace pv::os
