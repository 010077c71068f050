#include "os/session/session_kind.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace pv::os {
namespace {

struct Case {
  std::optional<std::string_view> wayland_display;
  std::optional<std::string_view> session_type;
  SessionKind expected;
};

TEST(SessionKind, FollowsTheSessionVariables) {
  const Case cases[] = {
      {std::nullopt, std::nullopt, SessionKind::x11},
      {std::nullopt, "x11", SessionKind::x11},
      {std::nullopt, "tty", SessionKind::x11},
      {"", "x11", SessionKind::x11},
      {"wayland-0", std::nullopt, SessionKind::wayland},
      {"wayland-1", "x11", SessionKind::wayland},  // a nested compositor in an X login still serves Wayland
      {std::nullopt, "wayland", SessionKind::wayland},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(session_kind_from(c.wayland_display, c.session_type), c.expected)
        << c.wayland_display.value_or("<unset>") << " / " << c.session_type.value_or("<unset>");
  }
  EXPECT_EQ(session_kind_name(SessionKind::wayland), "Wayland");
  EXPECT_EQ(session_kind_name(SessionKind::x11), "X11");
}

}  // namespace
}  // namespace pv::os
