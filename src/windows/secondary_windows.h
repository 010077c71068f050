#pragma once
// The camera window, the crop editor and the settings window: one label, page and shape each. Opening one
// that exists brings it forward instead of creating a second.
//
// Steps marked ignored drop their failure; any other failure ends the operation with the window system's text.
// Threads: runtime tasks; the window system hands each operation to the UI thread.

#include <optional>
#include <string>

#include "common/window_labels.h"
#include "windows/window_system.h"

namespace pv::windows {

inline constexpr const char* camera_label = window_labels::camera;
inline constexpr const char* crop_label = window_labels::crop_editor;
inline constexpr const char* settings_label = window_labels::settings;
inline constexpr const char* camera_closed_event = "camera-closed";
// The settings page's ground colour (the studio's ink, webui/src/theme.css), as 0xRRGGBB.
inline constexpr unsigned settings_background = 0x090f1d;
inline constexpr const char* settings_section_event = "settings-section-requested";
inline constexpr const char* transcription_section = "transcription";

WindowConfig camera_window_config();
WindowConfig crop_window_config();
// The page carries "&section=" and the section, encoded as a URL component, when one is asked for.
WindowConfig settings_window_config(const std::optional<std::string>& section);

// Shows and focuses an open camera window (ignored), else creates it.
Status open_camera_window(WindowSystem& ws);
// Queues the camera window's close when there is one, then emits "camera-closed" (ignored) either way.
Status close_camera_window(WindowSystem& ws);
Status open_crop_window(WindowSystem& ws);
// An open settings window gets 520 x 720 again, is centred, shown and focused (all ignored) and, for a
// section, hears "settings-section-requested"; a closed one is created at that section.
Status open_settings_section(WindowSystem& ws, const std::optional<std::string>& section);

}  // namespace pv::windows
