#include "recording_commands/recording_shortcuts.h"

#include "input_capture/shortcut_text.h"
#include "json/json.h"
#include "os/fs/fs.h"
#include "os/input/device_key_watch.h"
#include "os/session/session_kind.h"

namespace pv::recording_commands {
namespace {

// The written form of a shortcut, or nothing when it does not parse.
Result<std::string> normalised(std::string_view text) {
  PV_TRY(os::KeyCombination combination, input_capture::parse_shortcut(text));
  return input_capture::shortcut_text(combination);
}

// On Wayland the keys come from the input devices (the compositor grabs no keys for other programs); where
// they may not be read, the X grab still catches the keys while an Xwayland window has the focus.
Result<std::unique_ptr<os::KeyGrab>> start_grab(std::vector<os::KeyCombination> combinations,
                                                std::function<void(size_t)> on_press) {
  if (os::current_session_kind() != os::SessionKind::wayland) return os::start_key_grab(combinations, on_press);
  auto devices = os::open_device_event_source(os::kInputDevicesDir);
  if (devices) return os::start_device_key_watch(std::move(*devices), combinations, on_press);
  auto x = os::start_key_grab(combinations, on_press);
  if (x) return x;
  return Error(devices.error().to_string() + "; through X: " + x.error().to_string());
}

}  // namespace

std::filesystem::path recording_shortcuts_file() { return os::app_data_dir() / "recording-shortcuts.json"; }

records::RecordingShortcuts load_recording_shortcuts(const std::filesystem::path& file) {
  records::RecordingShortcuts out{default_pause_resume_shortcut, default_stop_shortcut};
  auto text = os::read_file(file, 64 << 10);
  if (!text) return out;
  auto saved = json::from_text<records::RecordingShortcuts>(*text);
  if (!saved) return out;
  auto pause = normalised(saved->pause_resume);
  auto stop = normalised(saved->stop);
  if (pause) out.pause_resume = *pause;
  if (stop) out.stop = *stop;
  if (out.pause_resume == out.stop) return {default_pause_resume_shortcut, default_stop_shortcut};
  return out;
}

Result<records::RecordingShortcuts> save_recording_shortcuts(const std::filesystem::path& file,
                                                             const records::RecordingShortcuts& wanted) {
  PV_TRY(std::string pause, normalised(wanted.pause_resume));
  PV_TRY(std::string stop, normalised(wanted.stop));
  if (pause == stop) return Error("Pause and stop need different shortcuts, not both " + pause);
  records::RecordingShortcuts out{pause, stop};
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (Status written = os::write_file_durably(file, json::to_compact(out)); !written) {
    return std::move(written).error().context("Failed to save the recording shortcuts");
  }
  return out;
}

Status RecordingShortcutGrab::hold(const records::RecordingShortcuts& shortcuts,
                                   std::function<void(std::string_view action)> on_action) {
  release();
  PV_TRY(os::KeyCombination pause, input_capture::parse_shortcut(shortcuts.pause_resume));
  PV_TRY(os::KeyCombination stop, input_capture::parse_shortcut(shortcuts.stop));
  auto grab = start_grab({pause, stop}, [on_action = std::move(on_action)](size_t index) {
    on_action(index == 0 ? "pause_resume" : "stop");
  });
  if (!grab) return std::move(grab).error().context("Failed to take the recording shortcuts");
  std::lock_guard lock(mutex_);
  grab_ = std::move(*grab);
  return ok();
}

void RecordingShortcutGrab::release() {
  std::unique_ptr<os::KeyGrab> gone;
  {
    std::lock_guard lock(mutex_);
    gone = std::move(grab_);
  }
  // Joined outside the lock: the grab's thread may be calling on_action.
}

bool RecordingShortcutGrab::holding() {
  std::lock_guard lock(mutex_);
  return grab_ != nullptr;
}

RecordingShortcutGrab& recording_shortcut_grab() {
  static RecordingShortcutGrab grab;
  return grab;
}

}  // namespace pv::recording_commands
