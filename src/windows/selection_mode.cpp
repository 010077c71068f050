#include "windows/selection_mode.h"

#include "windows/main_window_modes.h"
#include "windows/recording_controls.h"
#include "windows/url_component.h"

namespace pv::windows {

namespace {

const char* flag(bool on) { return on ? "true" : "false"; }

}  // namespace

std::string overlay_label(size_t index) { return overlay_prefix + std::to_string(index); }

bool is_overlay_label(const std::string& label) { return label.rfind(overlay_prefix, 0) == 0; }

std::string overlay_page(const Monitor& monitor, size_t index, const SelectionRequest& request) {
  return "index.html?mode=overlay&x=" + std::to_string(monitor.x) + "&y=" + std::to_string(monitor.y) +
         "&w=" + std::to_string(static_cast<uint32_t>(monitor.width)) +
         "&h=" + std::to_string(static_cast<uint32_t>(monitor.height)) + "&index=" + std::to_string(index) +
         "&mic=" + flag(request.mic_enabled) + "&audio=" + flag(request.audio_enabled) +
         "&source=" + encode_url_component(request.source.value_or("display"));
}

WindowConfig overlay_window_config(const Monitor& monitor, size_t index, const SelectionRequest& request) {
  const double scale = monitor.scale_factor > 0 ? monitor.scale_factor : 1.0;
  WindowConfig config;
  config.label = overlay_label(index);
  config.page = overlay_page(monitor, index, request);
  config.title = "Overlay";
  config.x = monitor.x / scale;
  config.y = monitor.y / scale;
  config.width = monitor.width / scale;
  config.height = monitor.height / scale;
  config.decorations = false;
  config.transparent = true;
  config.gpu_frames = true;  // a rectangle dragged over it leaves no trace of its earlier sizes
  config.always_on_top = true;
  config.resizable = false;
  config.shadow = false;
  config.skip_taskbar = true;
  config.skip_pager = true;
  config.focused = true;
  config.desktop_layer = true;
  config.keys_while_shown = true;  // Escape leaves the selection
  return config;
}

std::string debug_source(const std::optional<std::string>& source) {
  if (!source) return "None";
  std::string out = "Some(\"";
  for (char c : *source) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\")";
}

void prepare_recording_controls(WindowSystem& ws, const WindowLog& log) {
  if (Status prepared = ensure_recording_controls_window(ws); !prepared) {
    log(diagnostics::Level::warn, "Could not prepare recording controls: " + prepared.error().to_string(), {});
  }
}

Status enter_multiscreen_selection_mode(WindowSystem& ws, const WindowLog& log, const std::string& caller,
                                        const SelectionRequest& request) {
  log(diagnostics::Level::info,
      std::string("Entering multiscreen selection mode. Mic: ") + flag(request.mic_enabled) +
          ", Audio: " + flag(request.audio_enabled) + ", Source: " + debug_source(request.source),
      {});
  PV_TRY_STATUS(ws.hide(caller));
  PV_TRY(auto monitors, ws.monitors(caller));
  log(diagnostics::Level::info, "Detected " + std::to_string(monitors.size()) + " monitors", {});
  // Where nothing composites, a transparent overlay would paint black over what the user picks from: each new
  // overlay gets a picture of its monitor, taken after the caller has gone, to show under its page. Those
  // overlays are made hidden first, so their pages load while the pictures are taken, and shown once their
  // picture is kept (or could not be taken).
  const auto composited = ws.composited();
  const bool pictures = composited && !*composited;
  std::vector<size_t> hidden;
  Status outcome = ok();
  for (size_t index = 0; index < monitors.size() && outcome; ++index) {
    if (ws.exists(overlay_label(index))) continue;
    WindowConfig config = overlay_window_config(monitors[index], index, request);
    config.visible = !pictures;
    config.picture_coming = pictures;
    outcome = ws.create(config);
    if (outcome && pictures) hidden.push_back(index);
  }
  // Prepared before the pictures are taken (it stays hidden, so it is in none of them): its page then loads
  // beside the overlays' pages, as it does on a composited screen, rather than while they draw their first frame.
  if (outcome) prepare_recording_controls(ws, log);
  for (size_t index : hidden) {
    const std::string label = overlay_label(index);
    if (Status kept = ws.keep_screen_picture(caller, monitors[index], label); !kept) {
      log(diagnostics::Level::warn,
          "Could not take a picture of the screen for " + label + ": " + kept.error().to_string(), {});
    }
    if (Status shown = ws.focus(label); !shown && outcome) outcome = shown;
  }
  return outcome;
}

Status exit_multiscreen_selection_mode(WindowSystem& ws, const WindowLog& log) {
  (void)ws.emit(selection_cancelled_event, nullptr);
  for (const auto& label : ws.labels()) {
    if (is_overlay_label(label)) (void)ws.close(label);
  }
  if (Status closed = close_recording_controls(ws); !closed) {
    log(diagnostics::Level::warn, "Could not close prepared recording controls: " + closed.error().to_string(), {});
  }
  if (ws.exists(main_label)) {
    PV_TRY_STATUS(ws.show(main_label));
    PV_TRY_STATUS(ws.focus(main_label));
  }
  return ok();
}

}  // namespace pv::windows
