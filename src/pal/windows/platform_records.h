#pragma once
// The records the platform layer hands upwards: displays, windows, frame samples and input events, with the
// field names and widths of their JSON forms (the shared records codec writes them).

#include <cstdint>
#include <string>
#include <variant>

namespace pv::pal {

struct DisplayInfo {
  uint32_t id = 0;  // position in the list, from 1
  std::string name;
  uint32_t width = 0;
  uint32_t height = 0;
  double scale_factor = 1.0;
  int32_t x = 0;
  int32_t y = 0;
  bool is_main = false;
  bool operator==(const DisplayInfo&) const = default;
};

struct WindowInfo {
  uint32_t id = 0;  // the X window id
  std::string title;
  std::string app_name;
  std::string bundle_id;
  int32_t process_id = 0;
  uint64_t z_order = 0;  // 0 is the topmost listed window
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t x = 0;
  int32_t y = 0;
  uint32_t display_id = 0;
  double scale_factor = 1.0;
  bool operator==(const WindowInfo&) const = default;
};

enum class CursorType : uint8_t { arrow = 0, hand = 1, ibeam = 2 };

struct FrameEvent {
  uint64_t frame_index = 0;
  double mouse_x = 0;
  double mouse_y = 0;
  CursorType cursor_type = CursorType::arrow;
  bool operator==(const FrameEvent&) const = default;
};

// The kinds of input event the poller produces (the record knows a few more that it never makes).
struct LeftClick { bool operator==(const LeftClick&) const = default; };
struct RightClick { bool operator==(const RightClick&) const = default; };
struct KeyDown { uint16_t keycode = 0; bool operator==(const KeyDown&) const = default; };  // a USB HID usage
struct KeyUp { uint16_t keycode = 0; bool operator==(const KeyUp&) const = default; };
using InputEventType = std::variant<LeftClick, RightClick, KeyDown, KeyUp>;

struct InputEvent {
  uint64_t timestamp_ns = 0;  // Unix time
  double mouse_x = 0;
  double mouse_y = 0;
  InputEventType event_type;
  bool operator==(const InputEvent&) const = default;
};

}  // namespace pv::pal
