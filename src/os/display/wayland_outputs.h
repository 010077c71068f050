#pragma once
// What a Wayland compositor tells of one output, and the monitor record made of it. Kept apart from the
// connection so the arithmetic (transforms, scales, the logical layout) is checked without a compositor.

#include <cstdint>
#include <optional>
#include <string>

#include "os/display/display.h"

namespace pv::os::wayland {

// One wl_output with what zxdg_output_v1 adds, as the events gave them.
struct OutputReport {
  std::string name;        // "HDMI-A-1", from wl_output 4 or xdg-output 2; empty when neither told it
  int32_t x = 0, y = 0;    // wl_output.geometry: the output's place in the compositor's layout
  int32_t transform = 0;   // wl_output.transform; the odd ones turn the panel a quarter
  int32_t mode_width = 0;  // the current mode in the panel's own pixels, before the transform
  int32_t mode_height = 0;
  int32_t scale = 1;                                     // wl_output.scale: the integer buffer scale
  std::optional<int32_t> logical_x, logical_y;           // zxdg_output_v1: the place and size in the layout's points,
  std::optional<int32_t> logical_width, logical_height;  // exact for fractional scales
};

// The monitor in the program's desktop pixels, as on X: the size is what a screen cast of it streams (the
// mode, turned by the transform), the scale is pixels per layout point (fractional where the compositor
// scales so), and the corner is the layout position in points times that scale, so that dividing by the
// scale gives the compositor's coordinates back. Nothing when the output has no mode yet.
std::optional<MonitorRecord> monitor_record_of(const OutputReport& output);

}  // namespace pv::os::wayland
