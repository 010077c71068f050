#pragma once
// A scripted InputDevice for unit tests: each read() takes the next snapshot; after the last one the last
// snapshot repeats. A nullopt entry in `snapshots` is a failed read. next_state is the polling default.

#include <deque>

#include "os/input/input.h"

namespace pv::os {

class FakeInputDevice : public InputDevice {
public:
  std::deque<std::optional<InputSnapshot>> snapshots;
  std::optional<PointerPosition> pointer_position = PointerPosition{0, 0};
  std::optional<std::string> cursor = std::string("left_ptr");
  int reads = 0;
  bool own_window = false;  // what pointer_over_own_window answers

  std::optional<PointerPosition> pointer() override { return pointer_position; }
  bool read(InputSnapshot& out) override {
    ++reads;
    if (snapshots.empty()) return last_ ? (out = *last_, true) : false;
    std::optional<InputSnapshot> next = snapshots.front();
    snapshots.pop_front();
    if (!next) return false;
    last_ = next;
    out = *next;
    return true;
  }
  std::optional<std::string> cursor_name() override { return cursor; }
  bool pointer_over_own_window() override { return own_window; }

private:
  std::optional<InputSnapshot> last_;
};

}  // namespace pv::os
