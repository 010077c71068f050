#pragma once
// Keys are recorded as USB HID keyboard usages (page 0x07) of the same key on a US keyboard, never as
// virtual-key codes, so that a recording reads the same on any system.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace pv::input_capture {

// The HID usage of a virtual-key code; nothing for the keys that are never recorded (numeric keypad, F13-F24,
// the lock keys, Print Screen, Pause, the application key, the generic Shift/Ctrl/Alt codes, mouse buttons).
std::optional<uint16_t> vk_to_hid_usage(uint16_t vk);

// The modifiers in the order the poller examines them: left/right Ctrl, left/right Shift, left/right Alt,
// left/right Windows.
inline constexpr std::array<uint16_t, 8> kModifierKeys = {0xA2, 0xA3, 0xA0, 0xA1, 0xA4, 0xA5, 0x5B, 0x5C};
inline constexpr uint16_t kLeftCtrl = 0xA2;
inline constexpr uint16_t kRightCtrl = 0xA3;
inline constexpr uint16_t kLeftShift = 0xA0;
inline constexpr uint16_t kRightShift = 0xA1;
inline constexpr uint16_t kLeftAlt = 0xA4;
inline constexpr uint16_t kRightAlt = 0xA5;
inline constexpr uint16_t kLeftWin = 0x5B;
inline constexpr uint16_t kRightWin = 0x5C;

bool is_modifier_key(uint16_t vk);

// Keys that type a character: letters, digits, Space and the punctuation keys. With Shift alone they type
// capitals and symbols, which are text (passwords among them), not shortcuts.
bool is_character_key(uint16_t vk);

// Every mapped virtual-key code in ascending order.
std::vector<uint16_t> mapped_keys();

}  // namespace pv::input_capture
