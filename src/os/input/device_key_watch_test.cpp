#include "os/input/device_key_watch.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace pv::os {
namespace {

using namespace std::chrono_literals;

DeviceInputEvent down(uint32_t code) { return {DeviceInputEvent::Kind::key, code, true}; }
DeviceInputEvent up(uint32_t code) { return {DeviceInputEvent::Kind::key, code, false}; }

// The recording shortcuts' defaults: Ctrl+Alt+Shift+P and Ctrl+Alt+Shift+S.
const std::vector<KeyCombination> shortcuts = {{'P', true, true, true, false}, {'S', true, true, true, false}};

TEST(KeyCombinationMatcher, NamesTheCombinationAPressCompletes) {
  struct Case {
    const char* name;
    std::vector<DeviceInputEvent> events;
    std::vector<size_t> matched;
  };
  const Case cases[] = {
      {"the stop shortcut", {down(KEY_LEFTCTRL), down(KEY_LEFTALT), down(KEY_LEFTSHIFT), down(KEY_S)}, {1}},
      {"either side's modifiers", {down(KEY_RIGHTCTRL), down(KEY_RIGHTALT), down(KEY_RIGHTSHIFT), down(KEY_P)}, {0}},
      {"a modifier missing", {down(KEY_LEFTCTRL), down(KEY_LEFTALT), down(KEY_S)}, {}},
      {"a modifier more",
       {down(KEY_LEFTMETA), down(KEY_LEFTCTRL), down(KEY_LEFTALT), down(KEY_LEFTSHIFT), down(KEY_S)},
       {}},
      {"the key alone", {down(KEY_S)}, {}},
      {"a modifier let go before the key",
       {down(KEY_LEFTCTRL), down(KEY_LEFTALT), down(KEY_LEFTSHIFT), up(KEY_LEFTSHIFT), down(KEY_S)},
       {}},
      {"one side let go while the other holds",
       {down(KEY_LEFTCTRL), down(KEY_RIGHTCTRL), up(KEY_LEFTCTRL), down(KEY_LEFTALT), down(KEY_LEFTSHIFT), down(KEY_S)},
       {1}},
      {"pressed twice, both counted",
       {down(KEY_LEFTCTRL), down(KEY_LEFTALT), down(KEY_LEFTSHIFT), down(KEY_P), up(KEY_P), down(KEY_P)},
       {0, 0}},
      {"releases and buttons are no presses",
       {down(KEY_LEFTCTRL),
        down(KEY_LEFTALT),
        down(KEY_LEFTSHIFT),
        up(KEY_S),
        {DeviceInputEvent::Kind::button, BTN_LEFT, true}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyCombinationMatcher matcher(shortcuts);
    std::vector<size_t> matched;
    for (const auto& event : c.events) {
      if (auto index = matcher.feed(event)) matched.push_back(*index);
    }
    EXPECT_EQ(matched, c.matched);
  }
}

// Hands out the events it is given, waiting for them as a device would.
class ScriptedSource final : public DeviceEventSource {
public:
  void push(DeviceInputEvent event) {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
    ready_.notify_all();
  }
  std::optional<DeviceInputEvent> next_event(std::chrono::milliseconds timeout) override {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_for(lock, timeout, [&] { return !events_.empty(); })) return std::nullopt;
    DeviceInputEvent event = events_.front();
    events_.pop_front();
    return event;
  }

private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<DeviceInputEvent> events_;
};

TEST(DeviceKeyWatch, CallsBackOnItsThreadAndStopsWhenDropped) {
  auto source = std::make_unique<ScriptedSource>();
  ScriptedSource* script = source.get();
  std::mutex mutex;
  std::condition_variable called;
  std::vector<size_t> pressed;
  auto watch = start_device_key_watch(std::move(source), shortcuts, [&](size_t index) {
    std::lock_guard lock(mutex);
    pressed.push_back(index);
    called.notify_all();
  });
  ASSERT_TRUE(watch) << watch.error().to_string();
  for (uint32_t code : {KEY_LEFTCTRL, KEY_LEFTALT, KEY_LEFTSHIFT, KEY_S}) script->push(down(code));
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(called.wait_for(lock, 5s, [&] { return !pressed.empty(); }));
    EXPECT_EQ(pressed, std::vector<size_t>{1});
  }
  // Dropped while its source has nothing to say: its thread ends at its next wait (no hang here).
  watch->reset();
  EXPECT_FALSE(start_device_key_watch(nullptr, shortcuts, [](size_t) {}));
}

}  // namespace
}  // namespace pv::os
