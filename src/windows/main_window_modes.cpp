#include "windows/main_window_modes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

namespace pv::windows {

namespace {

uint32_t physical_extent(double logical, double scale) {
  double value = std::clamp(logical * scale, 0.0, 4294967295.0);
  return static_cast<uint32_t>(value);
}

}  // namespace

shell::Point toolbar_position(const Monitor& monitor) {
  const auto strip_w = static_cast<int32_t>(physical_extent(toolbar_width, monitor.scale_factor));
  const auto strip_h = static_cast<int32_t>(physical_extent(toolbar_height, monitor.scale_factor));
  const auto x = static_cast<int32_t>(monitor.x + (static_cast<int32_t>(monitor.width) - strip_w) / 2);
  const auto y = static_cast<int32_t>(monitor.y + (static_cast<int32_t>(monitor.height) - strip_h) / 2);
  return {x, y};
}

Status set_toolbar_mode(WindowSystem& ws, const std::string& label) {
  (void)ws.set_decorations(label, false);
  (void)ws.set_shadow(label, false);
  PV_TRY_STATUS(ws.unmaximize(label));
  PV_TRY_STATUS(ws.set_always_on_top(label, true));
  PV_TRY_STATUS(ws.set_resizable(label, false));
  PV_TRY_STATUS(ws.set_size(label, toolbar_width, toolbar_height));
  PV_TRY(auto monitor, ws.current_monitor(label));
  if (monitor) {
    const shell::Point at = toolbar_position(*monitor);
    PV_TRY_STATUS(ws.set_physical_position(label, at.x, at.y));
  }
  return ws.set_resizable(label, false);
}

Status set_project_library_mode(WindowSystem& ws) {
  if (!ws.exists(main_label)) return Error(main_window_not_found);
  (void)ws.set_decorations(main_label, false);
  (void)ws.set_shadow(main_label, false);
  PV_TRY_STATUS(ws.set_always_on_top(main_label, false));
  PV_TRY_STATUS(ws.set_resizable(main_label, true));
  PV_TRY_STATUS(ws.unmaximize(main_label));
  PV_TRY_STATUS(ws.set_size(main_label, library_width, library_height));
  (void)ws.center(main_label);
  (void)ws.show(main_label);
  (void)ws.focus(main_label);
  return ok();
}

Status set_editor_mode(WindowSystem& ws, const WindowLog& log) {
  const auto started = std::chrono::steady_clock::now();
  if (!ws.exists(main_label)) return Error(main_window_not_found);
  PV_TRY_STATUS(ws.set_always_on_top(main_label, false));
  PV_TRY_STATUS(ws.set_resizable(main_label, true));
  (void)ws.show(main_label);
  (void)ws.unminimize(main_label);
  PV_TRY_STATUS(ws.maximize(main_label));
  (void)ws.focus(main_label);
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  log(diagnostics::Level::info, "[PERF] Editor window shown after " + std::to_string(elapsed) + " ms", {});
  return ok();
}

Status set_fullscreen_mode(WindowSystem& ws, const std::string& label) {
  PV_TRY(auto monitor, ws.current_monitor(label));
  if (!monitor) return ok();
  PV_TRY_STATUS(ws.set_physical_position(label, monitor->x, monitor->y));
  PV_TRY_STATUS(
      ws.set_physical_size(label, static_cast<uint32_t>(monitor->width), static_cast<uint32_t>(monitor->height)));
  PV_TRY_STATUS(ws.set_always_on_top(label, true));
  return ws.focus(label);
}

Status start_window_move(WindowSystem& ws, const std::string& label) { return ws.start_moving(label); }

Status close_window(WindowSystem& ws, const std::string& label) { return ws.close(label); }

}  // namespace pv::windows
