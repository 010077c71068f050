#pragma once
// The keyboard shortcuts that pause/resume and stop a recording from any application: the saved choice and
// the key grab that holds them while a recording runs (only then, so no application loses the keys at other
// times; on Wayland, where no program may grab keys, they are read from the input devices and the focused
// application sees them too). A press sends "recording-shortcut" with "pause_resume" or "stop" to the webviews; the
// recording controls act on it as on their own buttons, so a stop by key runs the same stop flow (camera, editor).
//
// The defaults take three modifiers so that they collide with no common application's shortcut.
//
// Threads: any thread; the grab's presses arrive on its own thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "common/error.h"
#include "os/input/key_grab.h"
#include "records/recording.h"

namespace pv::recording_commands {

inline constexpr const char* default_pause_resume_shortcut = "Ctrl+Alt+Shift+P";
inline constexpr const char* default_stop_shortcut = "Ctrl+Alt+Shift+S";
inline constexpr const char* recording_shortcut_event = "recording-shortcut";

// recording-shortcuts.json in the application's data folder.
std::filesystem::path recording_shortcuts_file();

// The saved shortcuts; the defaults for a missing or unreadable file and for each shortcut that does not parse.
records::RecordingShortcuts load_recording_shortcuts(const std::filesystem::path& file);
// Checks both (each must parse, and they must differ), saves them in their written form and answers that form.
Result<records::RecordingShortcuts> save_recording_shortcuts(const std::filesystem::path& file,
                                                             const records::RecordingShortcuts& wanted);

// The grab of one recording.
class RecordingShortcutGrab {
public:
  // Grabs the shortcuts (releasing any held before); a press calls on_action with "pause_resume" or "stop".
  Status hold(const records::RecordingShortcuts& shortcuts, std::function<void(std::string_view action)> on_action);
  void release();
  bool holding();

private:
  std::mutex mutex_;
  std::unique_ptr<os::KeyGrab> grab_;  // guarded by mutex_
};

// The program's one grab.
RecordingShortcutGrab& recording_shortcut_grab();

}  // namespace pv::recording_commands
