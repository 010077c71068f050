#include "os/input/device_key_watch.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

#include "common/guarded.h"

namespace pv::os {
namespace {

using namespace std::chrono_literals;

// The modifier keys of either side, each with the flag of a combination it sets.
struct ModifierKey {
  uint32_t code;
  bool KeyCombination::*flag;
};
constexpr ModifierKey kModifierKeys[] = {
    {KEY_LEFTCTRL, &KeyCombination::ctrl},   {KEY_RIGHTCTRL, &KeyCombination::ctrl},
    {KEY_LEFTSHIFT, &KeyCombination::shift}, {KEY_RIGHTSHIFT, &KeyCombination::shift},
    {KEY_LEFTALT, &KeyCombination::alt},     {KEY_RIGHTALT, &KeyCombination::alt},
    {KEY_LEFTMETA, &KeyCombination::super},  {KEY_RIGHTMETA, &KeyCombination::super},
};

// The flag a modifier key sets, or nothing for any other key.
bool KeyCombination::*modifier_of(uint32_t code) {
  for (const ModifierKey& key : kModifierKeys) {
    if (key.code == code) return key.flag;
  }
  return nullptr;
}

class DeviceKeyWatch final : public KeyGrab {
public:
  DeviceKeyWatch(std::unique_ptr<DeviceEventSource> source, std::vector<KeyCombination> combinations)
      : source_(std::move(source)), matcher_(std::move(combinations)) {}
  ~DeviceKeyWatch() override {
    stop_.store(true, std::memory_order_release);
    if (thread_.joinable()) thread_.join();
  }
  DeviceKeyWatch(const DeviceKeyWatch&) = delete;
  DeviceKeyWatch& operator=(const DeviceKeyWatch&) = delete;

  Status start(std::function<void(size_t)> on_press) {
    PV_TRY(thread_, spawn_thread("shortcut keys", [this, on_press = std::move(on_press)] { run(on_press); }));
    return ok();
  }

private:
  void run(const std::function<void(size_t)>& on_press) {
    while (!stop_.load(std::memory_order_acquire)) {
      if (auto event = source_->next_event(50ms)) {
        if (auto index = matcher_.feed(*event)) on_press(*index);
      }
    }
  }

  std::unique_ptr<DeviceEventSource> source_;  // read on the thread only
  KeyCombinationMatcher matcher_;              // the thread's
  std::atomic<bool> stop_{false};
  std::jthread thread_;
};

}  // namespace

KeyCombinationMatcher::KeyCombinationMatcher(std::vector<KeyCombination> combinations)
    : combinations_(std::move(combinations)) {}

std::optional<size_t> KeyCombinationMatcher::feed(const DeviceInputEvent& event) {
  if (event.kind != DeviceInputEvent::Kind::key) return std::nullopt;
  if (modifier_of(event.code)) {
    if (event.pressed) {
      modifiers_down_.insert(event.code);
    } else {
      modifiers_down_.erase(event.code);
    }
    return std::nullopt;
  }
  if (!event.pressed) return std::nullopt;
  const std::optional<uint16_t> vk = vk_of_linux_key(event.code);
  if (!vk) return std::nullopt;
  KeyCombination pressed{*vk};
  for (uint32_t code : modifiers_down_) pressed.*modifier_of(code) = true;
  const auto found = std::find(combinations_.begin(), combinations_.end(), pressed);
  if (found == combinations_.end()) return std::nullopt;
  return static_cast<size_t>(found - combinations_.begin());
}

Result<std::unique_ptr<KeyGrab>> start_device_key_watch(std::unique_ptr<DeviceEventSource> source,
                                                        std::vector<KeyCombination> combinations,
                                                        std::function<void(size_t index)> on_press) {
  if (!source) return Error("no input devices to watch");
  auto watch = std::make_unique<DeviceKeyWatch>(std::move(source), std::move(combinations));
  PV_TRY_STATUS(watch->start(std::move(on_press)));
  return std::unique_ptr<KeyGrab>(std::move(watch));
}

}  // namespace pv::os
