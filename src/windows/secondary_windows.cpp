#include "windows/secondary_windows.h"

#include "windows/url_component.h"

namespace pv::windows {

namespace {

// Undecorated, with the window system's shadow, focused when created.
WindowConfig secondary(const char* label, std::string page, const char* title, double width, double height) {
  WindowConfig config;
  config.label = label;
  config.page = std::move(page);
  config.title = title;
  config.width = width;
  config.height = height;
  config.decorations = false;
  config.shadow = true;
  config.focused = true;
  return config;
}

Status bring_forward_or_create(WindowSystem& ws, const WindowConfig& config) {
  if (ws.exists(config.label)) {
    (void)ws.show(config.label);
    (void)ws.focus(config.label);
    return ok();
  }
  return ws.create(config);
}

}  // namespace

WindowConfig camera_window_config() {
  WindowConfig config = secondary(camera_label, "index.html?mode=camera", "Camera", 200, 200);
  config.transparent = true;
  config.gpu_frames = true;
  config.always_on_top = true;
  config.resizable = true;  // by its page's own grip
  // A bubble above every window: a tiling desktop would otherwise fit it into its layout.
  config.desktop_layer = true;
  return config;
}

WindowConfig crop_window_config() {
  WindowConfig config = secondary(crop_label, "index.html?mode=crop", "Crop recording", 980, 700);
  config.min_width = 700;
  config.min_height = 520;
  config.center = true;
  config.resizable = true;
  return config;
}

WindowConfig settings_window_config(const std::optional<std::string>& section) {
  std::string page = "index.html?mode=settings";
  if (section) page += "&section=" + encode_url_component(*section);
  // The page names the window in the interface's language as soon as it runs.
  WindowConfig config = secondary(settings_label, std::move(page), "Settings", 520, 720);
  config.center = true;
  // Opaque, in the page's own ground colour: the window shows at once, before its page has loaded, and a
  // paint never lets the desktop or an earlier frame through.
  config.background = settings_background;
  config.always_on_top = true;
  config.resizable = false;
  return config;
}

Status open_camera_window(WindowSystem& ws) { return bring_forward_or_create(ws, camera_window_config()); }

Status close_camera_window(WindowSystem& ws) {
  if (ws.exists(camera_label)) PV_TRY_STATUS(ws.close(camera_label));
  (void)ws.emit(camera_closed_event, nullptr);
  return ok();
}

Status open_crop_window(WindowSystem& ws) { return bring_forward_or_create(ws, crop_window_config()); }

Status open_settings_section(WindowSystem& ws, const std::optional<std::string>& section) {
  if (!ws.exists(settings_label)) return ws.create(settings_window_config(section));
  (void)ws.set_size(settings_label, 520, 720);
  (void)ws.center(settings_label);
  (void)ws.show(settings_label);
  (void)ws.focus(settings_label);
  if (section) (void)ws.emit(settings_section_event, *section);
  return ok();
}

}  // namespace pv::windows
