#include "desktop/cursor_shape.h"

#include <array>

namespace pv::desktop {
namespace {

constexpr std::array<std::string_view, 5> kHandNames = {"hand1", "hand2", "pointer", "pointing_hand", "hand"};
constexpr std::array<std::string_view, 3> kTextNames = {"xterm", "text", "ibeam"};

template <size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::string_view candidate : names) {
    if (candidate == name) return true;
  }
  return false;
}

}  // namespace

CursorType cursor_type_for_name(std::string_view name) {
  if (contains(kHandNames, name)) return CursorType::hand;
  if (contains(kTextNames, name)) return CursorType::ibeam;
  return CursorType::arrow;
}

CursorType current_cursor_shape(os::InputDevice& device) {
  std::optional<std::string> name = device.cursor_name();
  return name ? cursor_type_for_name(*name) : CursorType::arrow;
}

}  // namespace pv::desktop
