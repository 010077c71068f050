#include "os/display/wayland_outputs.h"

#include <cmath>
#include <utility>

namespace pv::os::wayland {

std::optional<MonitorRecord> monitor_record_of(const OutputReport& output) {
  int32_t width = output.mode_width, height = output.mode_height;
  if (output.transform % 2 == 1) std::swap(width, height);
  if (width <= 0 || height <= 0) return std::nullopt;
  const int32_t integer_scale = output.scale > 0 ? output.scale : 1;
  const int32_t logical_width = output.logical_width.value_or(0) > 0 ? *output.logical_width : width / integer_scale;
  const double scale = logical_width > 0 ? static_cast<double>(width) / logical_width : integer_scale;
  const int32_t x = output.logical_x.value_or(output.x);
  const int32_t y = output.logical_y.value_or(output.y);
  MonitorRecord monitor;
  monitor.name = output.name;
  monitor.output = output.name;
  monitor.rect = ScreenRect{static_cast<int32_t>(std::lround(x * scale)), static_cast<int32_t>(std::lround(y * scale)),
                            static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  monitor.scale = scale;
  return monitor;
}

}  // namespace pv::os::wayland
