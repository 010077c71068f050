#include "input_capture/input_poller.h"

#include <algorithm>
#include <chrono>

#include "input_capture/key_map.h"

namespace pv::input_capture {

uint64_t unix_time_ns() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  return ns > 0 ? static_cast<uint64_t>(ns) : 0;
}

InputPoller::InputPoller(std::function<std::optional<os::PointerPosition>()> pointer, std::function<uint64_t()> clock,
                         std::function<bool()> on_own_window)
    : pointer_(std::move(pointer)),
      clock_(std::move(clock)),
      on_own_window_(std::move(on_own_window)),
      key_list_(mapped_keys()) {}

void InputPoller::click(InputEventType type, const InputEventSender& send) {
  if (on_own_window_ && on_own_window_()) return;
  emit(std::move(type), send);
}

void InputPoller::emit(InputEventType type, const InputEventSender& send) {
  const std::optional<os::PointerPosition> position = pointer_();
  if (!position) return;  // no pointer, no event; the state change is still taken as seen
  InputEvent event{clock_(), static_cast<double>(position->x), static_cast<double>(position->y), type};
  (void)send(std::move(event));
}

void InputPoller::step(const os::InputSnapshot& now, const InputEventSender& send) {
  if (now.left_button && !left_) {
    click(LeftClick{}, send);
  } else if (now.right_button && !right_) {
    click(RightClick{}, send);
  }
  left_ = now.left_button;
  right_ = now.right_button;

  for (uint16_t vk : kModifierKeys) {
    const bool down = now.key(vk);
    if (down != keys_[vk]) {
      const uint16_t usage = *vk_to_hid_usage(vk);  // every modifier is mapped
      emit(down ? InputEventType{KeyDown{usage}} : InputEventType{KeyUp{usage}}, send);
    }
    keys_[vk] = down;
  }

  bool modifier_held = false;
  bool other_than_shift = false;
  for (uint16_t vk : kModifierKeys) {
    if (!keys_[vk]) continue;
    modifier_held = true;
    if (vk != kLeftShift && vk != kRightShift) other_than_shift = true;
  }
  const bool shift_only = modifier_held && !other_than_shift;
  os::KeyCombination held_now;
  held_now.ctrl = keys_[kLeftCtrl] || keys_[kRightCtrl];
  held_now.shift = keys_[kLeftShift] || keys_[kRightShift];
  held_now.alt = keys_[kLeftAlt] || keys_[kRightAlt];
  held_now.super = keys_[kLeftWin] || keys_[kRightWin];
  auto own_shortcut = [&](uint16_t vk) {
    held_now.vk = vk;
    return std::find(own_shortcuts_.begin(), own_shortcuts_.end(), held_now) != own_shortcuts_.end();
  };

  for (uint16_t vk : key_list_) {
    if (is_modifier_key(vk)) continue;
    const bool down = now.key(vk);
    if (down && !keys_[vk]) {
      if (modifier_held && !(shift_only && is_character_key(vk)) && !own_shortcut(vk)) {
        held_.insert(vk);
        emit(KeyDown{*vk_to_hid_usage(vk)}, send);
      }
    } else if (!down && keys_[vk]) {
      if (held_.erase(vk)) emit(KeyUp{*vk_to_hid_usage(vk)}, send);
    }
    keys_[vk] = down;
  }
}

}  // namespace pv::input_capture
