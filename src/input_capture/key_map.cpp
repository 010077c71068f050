#include "input_capture/key_map.h"

#include <algorithm>

namespace pv::input_capture {

std::optional<uint16_t> vk_to_hid_usage(uint16_t vk) {
  if (vk >= 0x41 && vk <= 0x5A) return static_cast<uint16_t>(0x04 + (vk - 0x41));  // A-Z
  if (vk >= 0x31 && vk <= 0x39) return static_cast<uint16_t>(0x1E + (vk - 0x31));  // 1-9
  if (vk >= 0x70 && vk <= 0x7B) return static_cast<uint16_t>(0x3A + (vk - 0x70));  // F1-F12
  switch (vk) {
    case 0x30:
      return 0x27;  // 0
    case 0x0D:
      return 0x28;  // Enter
    case 0x1B:
      return 0x29;  // Escape
    case 0x08:
      return 0x2A;  // Backspace
    case 0x09:
      return 0x2B;  // Tab
    case 0x20:
      return 0x2C;  // Space
    case 0xBD:
      return 0x2D;  // minus
    case 0xBB:
      return 0x2E;  // equals / plus
    case 0xDB:
      return 0x2F;  // left bracket
    case 0xDD:
      return 0x30;  // right bracket
    case 0xDC:
      return 0x31;  // backslash
    case 0xBA:
      return 0x33;  // semicolon
    case 0xDE:
      return 0x34;  // quote
    case 0xC0:
      return 0x35;  // grave
    case 0xBC:
      return 0x36;  // comma
    case 0xBE:
      return 0x37;  // period
    case 0xBF:
      return 0x38;  // slash
    case 0x2D:
      return 0x49;  // Insert
    case 0x24:
      return 0x4A;  // Home
    case 0x21:
      return 0x4B;  // Page Up
    case 0x2E:
      return 0x4C;  // Delete
    case 0x23:
      return 0x4D;  // End
    case 0x22:
      return 0x4E;  // Page Down
    case 0x27:
      return 0x4F;  // Right
    case 0x25:
      return 0x50;  // Left
    case 0x28:
      return 0x51;  // Down
    case 0x26:
      return 0x52;  // Up
    case 0xA2:
      return 0xE0;  // left Ctrl
    case 0xA0:
      return 0xE1;  // left Shift
    case 0xA4:
      return 0xE2;  // left Alt
    case 0x5B:
      return 0xE3;  // left Windows
    case 0xA3:
      return 0xE4;  // right Ctrl
    case 0xA1:
      return 0xE5;  // right Shift
    case 0xA5:
      return 0xE6;  // right Alt
    case 0x5C:
      return 0xE7;  // right Windows
    default:
      return std::nullopt;
  }
}

bool is_modifier_key(uint16_t vk) {
  return std::find(kModifierKeys.begin(), kModifierKeys.end(), vk) != kModifierKeys.end();
}

bool is_character_key(uint16_t vk) {
  if (vk >= 0x41 && vk <= 0x5A) return true;  // letters
  if (vk >= 0x30 && vk <= 0x39) return true;  // digits
  if (vk == 0x20) return true;                // Space
  // ; = , - . / `   and   [ \ ] '
  return (vk >= 0xBA && vk <= 0xC0) || (vk >= 0xDB && vk <= 0xDE);
}

std::vector<uint16_t> mapped_keys() {
  std::vector<uint16_t> keys;
  for (uint16_t vk = 0; vk <= 0xFF; ++vk) {
    if (vk_to_hid_usage(vk)) keys.push_back(vk);
  }
  return keys;
}

}  // namespace pv::input_capture
