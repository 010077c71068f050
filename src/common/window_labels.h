#pragma once
// The labels of the program's windows, named once for every layer that opens, finds or counts them. The page
// has them too: a window's page learns its own label from the shell.

namespace pv::window_labels {

inline constexpr const char* main = "main";
inline constexpr const char* camera = "camera";
inline constexpr const char* crop_editor = "crop-editor";
inline constexpr const char* settings = "settings";
inline constexpr const char* recording_control = "recording_control";
// Followed by the monitor's index: "overlay_monitor_0".
inline constexpr const char* overlay_prefix = "overlay_monitor_";

}  // namespace pv::window_labels
