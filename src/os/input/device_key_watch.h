#pragma once
// Key combinations seen on the input devices themselves, for a desktop whose display server takes no key grab
// from other programs (Wayland): the same presses as the X key grab reports, read from the device events
// (device_input.h), while the watch lives. Unlike a grab the focused application sees the keys too; with three
// modifiers, as the recording shortcuts have by default, no common application acts on them.
//
// Threads: the watch reads its source on a thread of its own, which calls on_press; dropping the watch stops
// that thread (within about 50 ms).

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "os/input/device_input.h"
#include "os/input/key_grab.h"

namespace pv::os {

// Which combination a press makes, from a stream of device presses and releases: the modifiers held (either
// side's key) and the pressed key's virtual-key code, matched exactly (Ctrl+Alt+Shift+S is not Ctrl+Alt+S).
class KeyCombinationMatcher {
public:
  explicit KeyCombinationMatcher(std::vector<KeyCombination> combinations);
  // The index of the combination this event completes, if any.
  std::optional<size_t> feed(const DeviceInputEvent& event);

private:
  std::vector<KeyCombination> combinations_;
  std::set<uint32_t> modifiers_down_;
};

// Watches `source` for the combinations; on_press gets the index of each one pressed, once per press.
Result<std::unique_ptr<KeyGrab>> start_device_key_watch(std::unique_ptr<DeviceEventSource> source,
                                                        std::vector<KeyCombination> combinations,
                                                        std::function<void(size_t index)> on_press);

}  // namespace pv::os
