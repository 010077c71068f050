#pragma once
// What a recording records, resolved when it starts: a display, a window as it was listed then, or an area in
// points of a display.

#include <cstdint>
#include <string>
#include <variant>

namespace pv::desktop {

struct DisplayTarget {
  uint32_t display_id = 0;  // 1-based, as list_displays numbers them
};

struct WindowTarget {
  std::string title;
  std::string app_name;
  std::string bundle_id;
  uint32_t window_id = 0;
  int32_t x = 0;  // the window's frame when the recording started
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

struct AreaTarget {
  double x = 0;  // points relative to the display's top-left corner
  double y = 0;
  double width = 0;
  double height = 0;
  uint32_t display_id = 0;
};

using CaptureTarget = std::variant<DisplayTarget, WindowTarget, AreaTarget>;

}  // namespace pv::desktop
