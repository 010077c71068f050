#include "desktop/monitor_lookup.h"

#include <string>

#include "desktop/displays.h"

namespace pv::desktop {

namespace {

// Display and area targets carry their display id; id 0 counts as the first monitor.
std::optional<uint32_t> index_from_id(const CaptureTarget& target) {
  if (const auto* display = std::get_if<DisplayTarget>(&target)) {
    return display->display_id > 0 ? display->display_id - 1 : 0;
  }
  if (const auto* area = std::get_if<AreaTarget>(&target)) return area->display_id > 0 ? area->display_id - 1 : 0;
  return std::nullopt;
}

}  // namespace

uint32_t target_monitor_index(const CaptureTarget& target, os::DisplayServer& server) {
  if (std::optional<uint32_t> index = index_from_id(target)) return *index;
  const auto& window = std::get<WindowTarget>(target);
  std::optional<os::TopLevelRecord> record = server.window(window.window_id);
  if (!record) return 0;
  std::optional<os::ScreenRect> rect = record->frame_bounds ? record->frame_bounds : record->window_rect;
  if (!rect) return 0;
  std::optional<size_t> index = nearest_monitor(usable_monitors(server), *rect);
  return index ? static_cast<uint32_t>(*index) : 0;
}

uint32_t target_monitor_index(const CaptureTarget& target) {
  if (std::optional<uint32_t> index = index_from_id(target)) return *index;
  auto server = os::connect_display_server();
  return server ? target_monitor_index(target, **server) : 0;  // no X: the first monitor, as for a lost window
}

std::optional<os::MonitorRecord> monitor_by_index(uint32_t index, os::DisplayServer& server) {
  std::vector<os::MonitorRecord> monitors = usable_monitors(server);
  if (index >= monitors.size()) return std::nullopt;
  return monitors[index];
}

std::optional<os::MonitorRecord> monitor_by_index(uint32_t index) {
  auto server = os::connect_display_server();
  if (!server) return std::nullopt;
  return monitor_by_index(index, **server);
}

Error monitor_not_found_error(uint32_t index) {
  return Error("Failed to find monitor for index " + std::to_string(index));
}

}  // namespace pv::desktop
