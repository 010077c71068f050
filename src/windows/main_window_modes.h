#pragma once
// The main window's three shapes (toolbar strip, project library, maximised editor) and the operations any
// window may ask for itself (cover its monitor, move with the pointer, close).
//
// Each is a fixed sequence of window operations. Steps marked "ignored" below drop their failure; any other
// failing step ends the operation with the window system's text, and the steps before it stay applied.
// Threads: the UI thread (the dispatcher runs these commands there), or any thread through the window system.

#include <cstdint>
#include <string>

#include "common/window_labels.h"
#include "windows/window_log.h"
#include "windows/window_system.h"

namespace pv::windows {

inline constexpr const char* main_label = window_labels::main;
inline constexpr const char* main_window_not_found = "Main window not found";

inline constexpr double toolbar_width = 960, toolbar_height = 120;
inline constexpr double library_width = 780, library_height = 560;

// Where the toolbar strip's top-left corner goes to be centred on `monitor`, in physical pixels: the strip's
// physical size is its logical size times the scale (clamped to 32 unsigned bits, truncated); the halves
// are truncated toward zero, and a strip wider than its monitor gets a negative offset.
shell::Point toolbar_position(const Monitor& monitor);

// Decorations and shadow off (ignored), unmaximised, above, fixed, 960 x 120, centred on its current monitor
// (left where it is without one), fixed once more.
Status set_toolbar_mode(WindowSystem& ws, const std::string& label);
// On `main`: decorations and shadow off (ignored), not above, resizable, unmaximised, 780 x 560, then
// centred, shown and focused (all three ignored).
Status set_project_library_mode(WindowSystem& ws);
// On `main`: not above, resizable, shown and unminimised (ignored), maximised, focused (ignored); logs
// "[PERF] Editor window shown after {} ms".
Status set_editor_mode(WindowSystem& ws, const WindowLog& log);
// Covers the window's current monitor (its physical rectangle), above, focused; nothing without a monitor.
Status set_fullscreen_mode(WindowSystem& ws, const std::string& label);
Status start_window_move(WindowSystem& ws, const std::string& label);
// Queued: the window closes after the caller has answered.
Status close_window(WindowSystem& ws, const std::string& label);

}  // namespace pv::windows
