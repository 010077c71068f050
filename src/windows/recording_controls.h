#pragma once
// The small recording-control window that stands in for the main window while a recording runs. It is
// prepared hidden while the selection overlays are open, so showing it at the start costs no page load.
//
// Threads: ensure/close from any thread. show_recording_controls from a runtime task or any thread but the
// UI thread (it waits for the UI thread); its window work runs there in one task.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "common/window_labels.h"
#include "windows/recording_controls_placement.h"
#include "windows/window_log.h"
#include "windows/window_system.h"

namespace pv::windows {

inline constexpr const char* recording_control_label = window_labels::recording_control;

// Hidden, unfocused, centred, 208 x 60 (a small bar with room for its glass edge), transparent, undecorated,
// above, fixed, no shadow.
WindowConfig recording_control_window_config();

// Creates the window, hidden, when there is none; an existing one is neither shown nor moved.
Status ensure_recording_controls_window(WindowSystem& ws);
// Ensures the window, then places it out of the recorded region (when one is given), shows and focuses it
// and hides `main` in one task on the UI thread, and waits for that task's outcome.
Status show_recording_controls(WindowSystem& ws, const WindowLog& log,
                               const std::optional<RecordedRegion>& region = std::nullopt);
// The UI-thread half: place (a failure is logged and the window stays where it is), show, focus, log
// "[PERF] Recording controls native show completed" (elapsed_ms, visible), then hide `main`. A failing show or
// focus leaves `main` as it is.
Status show_recording_controls_on_main_thread(WindowSystem& ws, std::chrono::steady_clock::time_point requested,
                                              const WindowLog& log,
                                              const std::optional<RecordedRegion>& region = std::nullopt);
// Queues the window's close when there is one; a missing window is success.
Status close_recording_controls(WindowSystem& ws);

}  // namespace pv::windows
