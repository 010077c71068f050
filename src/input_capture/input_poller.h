#pragma once
// What the input poller records from one reading of the buttons and keys to the next: clicks, every change of
// a modifier key, and other keys only as part of a shortcut, so ordinary typing is never logged.
//
// Rules, per pass:
//   - a left button going down is a LeftClick; otherwise a right button going down is a RightClick; releases
//     are not recorded and at most one click is made per pass; a click on one of the program's own windows
//     (the recording controls) is not the user's work and is not recorded;
//   - each of the eight modifiers (in kModifierKeys order) that changed gives KeyDown or KeyUp;
//   - another key going down while a modifier is held gives KeyDown and joins the held keys; a held key going
//     up gives KeyUp. With Shift as the only modifier, a character key is not recorded at all (typed capitals
//     and symbols are text, passwords among them); Shift with Enter, Escape, F-keys, arrows and the like is.
//     Nor is a key that makes one of the program's own shortcuts with the modifiers held (pausing or stopping
//     the recording is not a shortcut of the recorded work, and must not show as one in the video).
//
// Threads: an InputPoller belongs to the polling thread alone.

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "os/input/input.h"
#include "os/input/key_grab.h"
#include "records/recording.h"

namespace pv::input_capture {

// The shared records the input poller hands upwards, named in its namespace.
using records::InputEvent;
using records::InputEventType;
using records::KeyDown;
using records::KeyUp;
using records::LeftClick;
using records::RightClick;

// Tries to hand an event on without waiting; a full or closed channel drops it. Answers whether it was taken.
using InputEventSender = std::function<bool(InputEvent)>;

class InputPoller {
public:
  // pointer: read for every event made (no event when it fails); clock: Unix time in ns for every event;
  // on_own_window: asked for every click, which is dropped when it answers true (unset: never).
  InputPoller(std::function<std::optional<os::PointerPosition>()> pointer, std::function<uint64_t()> clock,
              std::function<bool()> on_own_window = nullptr);

  // The program's own shortcuts, whose keys are not recorded.
  void set_own_shortcuts(std::vector<os::KeyCombination> shortcuts) { own_shortcuts_ = std::move(shortcuts); }

  // Compares the snapshot with the previous one and sends what it records, in the order of the rules above.
  void step(const os::InputSnapshot& now, const InputEventSender& send);

private:
  void emit(InputEventType type, const InputEventSender& send);
  void click(InputEventType type, const InputEventSender& send);

  std::function<std::optional<os::PointerPosition>()> pointer_;
  std::function<uint64_t()> clock_;
  std::function<bool()> on_own_window_;
  bool left_ = false;
  bool right_ = false;
  std::array<bool, 256> keys_{};
  std::set<uint16_t> held_;         // non-modifier keys whose press was recorded
  std::vector<uint16_t> key_list_;  // every mapped key, ascending
  std::vector<os::KeyCombination> own_shortcuts_;
};

// The current Unix time in nanoseconds; 0 before 1970.
uint64_t unix_time_ns();

}  // namespace pv::input_capture
