#include "desktop/displays.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "desktop/monitor_name.h"
#include "desktop/text_cleanup.h"

namespace pv::desktop {
namespace {

// Longest texts kept, in characters: a window title and a class name.
constexpr size_t kMaxTitleChars = 511;
constexpr size_t kMaxClassChars = 255;

// Windows smaller than this in either direction are slivers and helpers, not something to record.
constexpr uint32_t kMinWindowSide = 33;

// Class names of the desktop shell's own windows, never offered for recording.
constexpr std::array<std::string_view, 6> kShellClassNames = {
    "Progman",
    "Shell_TrayWnd",
    "InputIndicatorWindow",
    "EdgeUiInputTopWindow",
    "Windows.UI.Core.CoreWindow",
    "ApplicationFrameInputSinkWindow",
};

// Shown when the system reports no monitor at all.
DisplayInfo fallback_display() {
  return DisplayInfo{.id = 1,
                     .name = "Primary Display",
                     .width = 1920,
                     .height = 1080,
                     .scale_factor = 1.0,
                     .x = 0,
                     .y = 0,
                     .is_main = true};
}

int64_t overlap(int64_t a0, int64_t a1, int64_t b0, int64_t b1) {
  return std::max<int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
}

// Distance between two intervals along one axis; 0 when they touch or overlap.
int64_t gap(int64_t a0, int64_t a1, int64_t b0, int64_t b1) {
  if (a1 < b0) return b0 - a1;
  if (b1 < a0) return a0 - b1;
  return 0;
}

std::optional<const DisplayInfo*> display_by_id(const Result<std::vector<DisplayInfo>>& displays, uint32_t id) {
  if (!displays) return std::nullopt;
  for (const DisplayInfo& display : *displays) {
    if (display.id == id) return &display;
  }
  return std::nullopt;
}

}  // namespace

std::vector<os::MonitorRecord> usable_monitors(os::DisplayServer& server) {
  std::vector<os::MonitorRecord> monitors = server.monitors();
  // A monitor without an area cannot be read as a rectangle; it gets no id and later ones move up.
  std::erase_if(monitors, [](const os::MonitorRecord& m) { return m.rect.width == 0 || m.rect.height == 0; });
  return monitors;
}

double monitor_scale_factor(os::DisplayServer& server) {
  double dpi = server.dpi().value_or(kDefaultDpi);
  if (!(dpi > 0) || !std::isfinite(dpi)) dpi = kDefaultDpi;
  return dpi / kDefaultDpi;
}

std::vector<DisplayInfo> list_displays(os::DisplayServer& server) {
  const std::vector<os::MonitorRecord> monitors = usable_monitors(server);
  const double scale = monitor_scale_factor(server);
  std::vector<DisplayInfo> out;
  for (const os::MonitorRecord& monitor : monitors) {
    DisplayInfo display;
    display.id = static_cast<uint32_t>(out.size() + 1);
    display.name = monitor_display_name(monitor, display.id);
    display.x = monitor.rect.x;
    display.y = monitor.rect.y;
    display.width = monitor.rect.width;
    display.height = monitor.rect.height;
    display.scale_factor = monitor.scale.value_or(scale);
    display.is_main = monitor.primary;
    out.push_back(std::move(display));
  }
  if (out.empty()) {
    spdlog::warn("EnumDisplayMonitors returned no displays, using fallback");
    return {fallback_display()};
  }
  // X may flag no monitor (or, in principle, several) as primary; the program needs exactly one main.
  auto main = std::find_if(out.begin(), out.end(), [](const DisplayInfo& d) { return d.is_main; });
  if (main == out.end()) main = out.begin();
  for (auto it = out.begin(); it != out.end(); ++it) it->is_main = it == main;
  return out;
}

Result<std::vector<DisplayInfo>> list_displays() {
  auto server = os::connect_display_server();
  if (!server) {
    spdlog::warn("EnumDisplayMonitors returned no displays, using fallback");
    spdlog::debug("display list: {}", server.error().to_string());
    return std::vector<DisplayInfo>{fallback_display()};
  }
  return list_displays(**server);
}

std::optional<size_t> nearest_monitor(const std::vector<os::MonitorRecord>& monitors, const os::ScreenRect& rect) {
  if (monitors.empty()) return std::nullopt;
  const int64_t x0 = rect.x, y0 = rect.y, x1 = x0 + rect.width, y1 = y0 + rect.height;
  std::optional<size_t> best;
  int64_t best_area = 0;
  for (size_t i = 0; i < monitors.size(); ++i) {
    const os::ScreenRect& m = monitors[i].rect;
    const int64_t area = overlap(x0, x1, m.x, int64_t{m.x} + m.width) * overlap(y0, y1, m.y, int64_t{m.y} + m.height);
    if (area > best_area) best = i, best_area = area;
  }
  if (best) return best;
  // Off every monitor: the closest one.
  double best_distance = 0;
  for (size_t i = 0; i < monitors.size(); ++i) {
    const os::ScreenRect& m = monitors[i].rect;
    const double dx = static_cast<double>(gap(x0, x1, m.x, int64_t{m.x} + m.width));
    const double dy = static_cast<double>(gap(y0, y1, m.y, int64_t{m.y} + m.height));
    const double distance = std::hypot(dx, dy);
    if (!best || distance < best_distance) best = i, best_distance = distance;
  }
  return best;
}

std::vector<WindowInfo> list_capture_windows(os::DisplayServer& server, int32_t own_process_id) {
  const std::vector<os::MonitorRecord> monitors = usable_monitors(server);
  const double scale = monitor_scale_factor(server);
  std::vector<WindowInfo> out;
  for (const os::TopLevelRecord& window : server.top_level_windows()) {
    if (!window.visible || window.tool) continue;
    std::string title = clean_window_text(window.title, kMaxTitleChars);
    if (is_blank(title)) continue;
    std::string class_name = clean_window_text(window.class_name, kMaxClassChars);
    if (std::find(kShellClassNames.begin(), kShellClassNames.end(), class_name) != kShellClassNames.end()) continue;
    if (window.process_id && *window.process_id == own_process_id) continue;
    std::optional<os::ScreenRect> rect = window.frame_bounds ? window.frame_bounds : window.window_rect;
    if (!rect || rect->width < kMinWindowSide || rect->height < kMinWindowSide) continue;

    WindowInfo info;
    info.id = static_cast<uint32_t>(window.handle);
    info.title = std::move(title);
    info.app_name = class_name;
    info.bundle_id = std::move(class_name);
    info.process_id = window.process_id.value_or(0);
    info.z_order = out.size();
    info.x = rect->x;
    info.y = rect->y;
    info.width = rect->width;
    info.height = rect->height;
    const std::optional<size_t> monitor = nearest_monitor(monitors, *rect);
    info.display_id = monitor ? static_cast<uint32_t>(*monitor + 1) : 1;
    info.scale_factor = scale;
    out.push_back(std::move(info));
  }
  return out;
}

WindowInfo desktop_dialog_window() {
  WindowInfo info;
  info.id = desktop_dialog_window_id;
  info.display_id = 1;
  info.scale_factor = 1.0;
  return info;
}

Result<std::vector<WindowInfo>> list_capture_windows() {
  auto server = os::connect_display_server();
  if (!server) return std::move(server).error().context("Failed to list windows");
  return list_capture_windows(**server, os::current_process_id());
}

std::pair<uint32_t, uint32_t> primary_display_size(const Result<std::vector<DisplayInfo>>& displays) {
  if (displays) {
    for (const DisplayInfo& display : *displays) {
      if (display.is_main) return {display.width, display.height};
    }
  }
  return {1920, 1080};
}

std::pair<uint32_t, uint32_t> primary_display_size() { return primary_display_size(list_displays()); }

CaptureBounds capture_target_bounds(const CaptureTarget& target, uint32_t capture_width, uint32_t capture_height,
                                    const Result<std::vector<DisplayInfo>>& displays) {
  const CaptureBounds fallback{0, 0, static_cast<double>(capture_width), static_cast<double>(capture_height)};
  if (const auto* window = std::get_if<WindowTarget>(&target)) {
    return {static_cast<double>(window->x), static_cast<double>(window->y), static_cast<double>(window->width),
            static_cast<double>(window->height)};
  }
  if (const auto* display_target = std::get_if<DisplayTarget>(&target)) {
    auto display = display_by_id(displays, display_target->display_id);
    if (!display) return fallback;
    const DisplayInfo& d = **display;
    return {static_cast<double>(d.x), static_cast<double>(d.y), static_cast<double>(d.width),
            static_cast<double>(d.height)};
  }
  const auto& area = std::get<AreaTarget>(target);
  auto display = display_by_id(displays, area.display_id);
  if (!display) return fallback;
  const DisplayInfo& d = **display;
  const double s = d.scale_factor;
  // std::round takes halves away from zero: 62.5 becomes 63.
  return {std::round(area.x * s) + d.x, std::round(area.y * s) + d.y, std::round(area.width * s),
          std::round(area.height * s)};
}

CaptureBounds capture_target_bounds(const CaptureTarget& target, uint32_t capture_width, uint32_t capture_height) {
  return capture_target_bounds(target, capture_width, capture_height, list_displays());
}

}  // namespace pv::desktop
