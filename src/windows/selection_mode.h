#pragma once
// The selection mode: the calling window hides and every monitor gets an overlay window of its own, on which
// the user picks what to record. It ends with a recording start (which closes the overlays) or a cancel.
//
// Threads: runtime tasks; the window system hands each operation to the UI thread, in the order of the steps.

#include <optional>
#include <string>

#include "common/window_labels.h"
#include "windows/window_log.h"
#include "windows/window_system.h"

namespace pv::windows {

inline constexpr const char* overlay_prefix = window_labels::overlay_prefix;
inline constexpr const char* selection_cancelled_event = "selection-cancelled";

struct SelectionRequest {
  bool mic_enabled = false;
  bool audio_enabled = false;
  std::optional<std::string> source;  // "display" when absent
};

// "overlay_monitor_{index}".
std::string overlay_label(size_t index);
// Whether a label names an overlay: it begins with the prefix (so it is at least 16 bytes long).
bool is_overlay_label(const std::string& label);
// "index.html?mode=overlay&x=..&y=..&w=..&h=..&index=..&mic=..&audio=..&source=..": the monitor's physical
// rectangle; the source encoded as a URL component.
std::string overlay_page(const Monitor& monitor, size_t index, const SelectionRequest& request);
// Placed over the monitor in the window system's logical pixels (physical / the monitor's scale), undecorated,
// transparent, above, fixed, no taskbar or pager entry, focused.
WindowConfig overlay_window_config(const Monitor& monitor, size_t index, const SelectionRequest& request);
// The source in its debug form for the log: None, or Some("text").
std::string debug_source(const std::optional<std::string>& source);

// Hides the caller, opens an overlay for each monitor that has none yet, then prepares the recording controls
// (a failure there is only logged).
Status enter_multiscreen_selection_mode(WindowSystem& ws, const WindowLog& log, const std::string& caller,
                                        const SelectionRequest& request);
// Emits "selection-cancelled", queues every overlay's close, closes the prepared controls (logged on failure),
// then shows and focuses `main` when it exists.
Status exit_multiscreen_selection_mode(WindowSystem& ws, const WindowLog& log);

}  // namespace pv::windows
