#pragma once
// Key combinations taken from every application while a grab lives: the X server sends their presses to us
// alone (a passive key grab on the root window, with and without Caps Lock and Num Lock), so they work
// whichever window has the focus, and the focused application never sees them.
//
// Threads: start_key_grab grabs on the caller's thread, so a press right after it returns is caught; the
// presses are then read on a thread of the grab's own, which calls on_press. Dropping the grab stops that
// thread (within about 50 ms) and releases the keys.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/error.h"

namespace pv::os {

// A key by virtual-key code (as in input.h) and the modifiers held with it.
struct KeyCombination {
  uint16_t vk = 0;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  bool operator==(const KeyCombination&) const = default;
};

class KeyGrab {
public:
  virtual ~KeyGrab() = default;
};

// Grabs every combination and calls on_press with the index of the one pressed, once per press (a key held
// down and repeating calls it once). A combination whose key the keyboard lacks is left out. Fails when X
// cannot be reached or the thread cannot be started. Another program that holds a combination already keeps it.
Result<std::unique_ptr<KeyGrab>> start_key_grab(std::vector<KeyCombination> combinations,
                                                std::function<void(size_t index)> on_press);

}  // namespace pv::os
