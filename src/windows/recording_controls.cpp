#include "windows/recording_controls.h"

#include <future>
#include <memory>

#include "windows/main_window_modes.h"

namespace pv::windows {

WindowConfig recording_control_window_config() {
  WindowConfig config;
  config.label = recording_control_label;
  config.page = "index.html?mode=recording-control";
  config.title = "Recording";
  config.width = 208;
  config.height = 60;
  config.center = true;
  config.visible = false;
  config.focused = false;
  config.transparent = true;
  config.gpu_frames = true;
  config.decorations = false;
  config.always_on_top = true;
  config.resizable = false;
  config.shadow = false;
  config.desktop_layer = true;
  return config;
}

Status ensure_recording_controls_window(WindowSystem& ws) {
  if (ws.exists(recording_control_label)) return ok();
  return ws.create(recording_control_window_config());
}

namespace {

Status place_recording_controls(WindowSystem& ws, const RecordedRegion& region) {
  PV_TRY(auto monitors, ws.monitors(recording_control_label));
  const WindowConfig config = recording_control_window_config();
  const shell::Point at =
      recording_controls_position(monitors, region, {static_cast<int>(config.width), static_cast<int>(config.height)});
  return ws.set_physical_position(recording_control_label, at.x, at.y);
}

}  // namespace

Status show_recording_controls_on_main_thread(WindowSystem& ws, std::chrono::steady_clock::time_point requested,
                                              const WindowLog& log, const std::optional<RecordedRegion>& region) {
  if (ws.exists(recording_control_label)) {
    if (region) {
      if (Status placed = place_recording_controls(ws, *region); !placed) {
        log(diagnostics::Level::warn, "Could not place the recording controls",
            {diagnostics::field("error", placed.error().to_string())});
      }
    }
    PV_TRY_STATUS(ws.show(recording_control_label));
    PV_TRY_STATUS(ws.focus(recording_control_label));
    const auto visible = ws.is_visible(recording_control_label);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - requested).count();
    log(diagnostics::Level::info, "[PERF] Recording controls native show completed",
        {diagnostics::field("elapsed_ms", static_cast<int64_t>(elapsed)),
         diagnostics::field("visible", visible && *visible)});
  }
  if (ws.exists(main_label)) PV_TRY_STATUS(ws.hide(main_label));
  return ok();
}

Status show_recording_controls(WindowSystem& ws, const WindowLog& log, const std::optional<RecordedRegion>& region) {
  PV_TRY_STATUS(ensure_recording_controls_window(ws));
  const auto requested = std::chrono::steady_clock::now();
  auto outcome = std::make_shared<std::promise<Status>>();
  std::future<Status> reply = outcome->get_future();
  PV_TRY_STATUS(ws.post_to_ui([&ws, requested, log, outcome, region] {
    outcome->set_value(show_recording_controls_on_main_thread(ws, requested, log, region));
  }));
  try {
    return reply.get();
  } catch (const std::future_error& error) {
    // The UI loop dropped the task without running it.
    return Error(std::string("the recording controls task ended without an outcome: ") + error.what());
  }
}

Status close_recording_controls(WindowSystem& ws) {
  if (!ws.exists(recording_control_label)) return ok();
  return ws.close(recording_control_label);
}

}  // namespace pv::windows
