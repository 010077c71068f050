#pragma once
// Inside src/os/input only: the keys we know by virtual-key code and the X keysyms of the same keys.
#include "os/display/x11_headers.h"

#include <cstdint>
#include <vector>

namespace pv::os {

// Virtual-key code -> the keysym of the same key on a US layout (first choice, then an alternative that some
// layouts put there instead, such as ISO_Level3_Shift for the right Alt).
struct KeyBinding {
  uint16_t vk;
  KeySym keysym;
  KeySym alternative = NoSymbol;
};

inline std::vector<KeyBinding> key_bindings() {
  std::vector<KeyBinding> out;
  for (uint16_t i = 0; i < 26; ++i) out.push_back({static_cast<uint16_t>(0x41 + i), static_cast<KeySym>(XK_a + i)});
  for (uint16_t i = 0; i < 10; ++i) out.push_back({static_cast<uint16_t>(0x30 + i), static_cast<KeySym>(XK_0 + i)});
  for (uint16_t i = 0; i < 12; ++i) out.push_back({static_cast<uint16_t>(0x70 + i), static_cast<KeySym>(XK_F1 + i)});
  const KeyBinding fixed[] = {
      {0x0D, XK_Return},
      {0x1B, XK_Escape},
      {0x08, XK_BackSpace},
      {0x09, XK_Tab},
      {0x20, XK_space},
      {0xBD, XK_minus},
      {0xBB, XK_equal},
      {0xDB, XK_bracketleft},
      {0xDD, XK_bracketright},
      {0xDC, XK_backslash},
      {0xBA, XK_semicolon},
      {0xDE, XK_apostrophe},
      {0xC0, XK_grave},
      {0xBC, XK_comma},
      {0xBE, XK_period},
      {0xBF, XK_slash},
      {0x2D, XK_Insert},
      {0x24, XK_Home},
      {0x21, XK_Prior},
      {0x2E, XK_Delete},
      {0x23, XK_End},
      {0x22, XK_Next},
      {0x27, XK_Right},
      {0x25, XK_Left},
      {0x28, XK_Down},
      {0x26, XK_Up},
      {0xA2, XK_Control_L},
      {0xA3, XK_Control_R},
      {0xA0, XK_Shift_L},
      {0xA1, XK_Shift_R},
      {0xA4, XK_Alt_L, XK_Meta_L},
      {0xA5, XK_Alt_R, XK_ISO_Level3_Shift},
      {0x5B, XK_Super_L},
      {0x5C, XK_Super_R},
  };
  out.insert(out.end(), std::begin(fixed), std::end(fixed));
  return out;
}

}  // namespace pv::os
