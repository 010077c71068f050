// The Wayland input through its seam: presses and releases as the input devices report them (Linux event
// codes) become the same records the X reader's snapshots give, through the real device-state keeping and the
// real poller rules; and a folder of devices that cannot be read gives a stream that records nothing and says why.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "input_capture/input_poller.h"
#include "input_capture/input_stream.h"
#include "input_capture/stream_pointer.h"
#include "os/fs/scoped_temp_dir.h"
#include "os/input/device_input.h"

namespace pv::input_capture {
namespace {

// Linux input event codes (linux/input-event-codes.h, a fixed kernel interface).
constexpr uint32_t kKeyEsc = 1, kKeyOne = 2, kKeyTab = 15, kKeyP = 25, kKeyEnter = 28, kKeyLeftCtrl = 29, kKeyA = 30,
                   kKeyS = 31, kKeyLeftShift = 42, kKeyC = 46, kKeyLeftAlt = 56, kKeySpace = 57, kKeyF5 = 63,
                   kKeyKp1 = 79, kKeyRightCtrl = 97, kKeyLeft = 105, kKeyLeftMeta = 125;
constexpr uint32_t kBtnLeft = 0x110, kBtnRight = 0x111, kBtnMiddle = 0x112;

using Kind = os::DeviceInputEvent::Kind;

os::DeviceInputEvent key(uint32_t code, bool pressed) { return {Kind::key, code, pressed}; }
os::DeviceInputEvent button(uint32_t code, bool pressed) { return {Kind::button, code, pressed}; }

class FakeDeviceEvents final : public os::DeviceEventSource {
public:
  explicit FakeDeviceEvents(std::deque<os::DeviceInputEvent> events) : events_(std::move(events)) {}
  std::optional<os::DeviceInputEvent> next_event(std::chrono::milliseconds) override {
    if (events_.empty()) return std::nullopt;
    os::DeviceInputEvent next = events_.front();
    events_.pop_front();
    return next;
  }

private:
  std::deque<os::DeviceInputEvent> events_;
};

std::string describe(const InputEvent& e) {
  if (std::holds_alternative<LeftClick>(e.event_type)) return "LeftClick";
  if (std::holds_alternative<RightClick>(e.event_type)) return "RightClick";
  if (auto* d = std::get_if<KeyDown>(&e.event_type)) return "KeyDown " + std::to_string(d->keycode);
  if (auto* u = std::get_if<KeyUp>(&e.event_type)) return "KeyUp " + std::to_string(u->keycode);
  return "other";
}

// Every state the device gives until its events run out, through the poller, as the polling loop runs them.
std::vector<InputEvent> record(std::deque<os::DeviceInputEvent> events,
                               std::function<std::optional<os::PointerPosition>()> pointer) {
  std::unique_ptr<os::InputDevice> device =
      os::make_device_input(std::make_unique<FakeDeviceEvents>(std::move(events)), pointer);
  InputPoller poller([&] { return device->pointer(); }, [] { return uint64_t{7}; });
  poller.set_own_shortcuts({os::KeyCombination{0x50, true, false, true, false}});  // Ctrl+Alt+P
  std::vector<InputEvent> out;
  os::InputSnapshot snapshot;
  while (device->next_state(snapshot, std::chrono::milliseconds(0))) {
    poller.step(snapshot, [&](InputEvent e) {
      out.push_back(e);
      return true;
    });
  }
  return out;
}

using Events = std::vector<std::string>;

TEST(DeviceInput, PressesBecomeTheRecordsOfTheXReader) {
  const struct {
    const char* what;
    std::deque<os::DeviceInputEvent> events;
    Events recorded;
  } cases[] = {
      {"a left click, a tap alike", {button(kBtnLeft, true), button(kBtnLeft, false)}, {"LeftClick"}},
      {"a right click", {button(kBtnRight, true), button(kBtnRight, false)}, {"RightClick"}},
      {"the middle button is no click", {button(kBtnMiddle, true), button(kBtnMiddle, false)}, {}},
      {"two clicks in a row",
       {button(kBtnLeft, true), button(kBtnLeft, false), button(kBtnLeft, true)},
       {"LeftClick", "LeftClick"}},
      {"typing alone is never recorded", {key(kKeyA, true), key(kKeyA, false), key(kKeySpace, true)}, {}},
      {"Ctrl+C",
       {key(kKeyLeftCtrl, true), key(kKeyC, true), key(kKeyC, false), key(kKeyLeftCtrl, false)},
       {"KeyDown 224", "KeyDown 6", "KeyUp 6", "KeyUp 224"}},
      {"right Ctrl+Tab", {key(kKeyRightCtrl, true), key(kKeyTab, true)}, {"KeyDown 228", "KeyDown 43"}},
      {"Shift with a letter is text", {key(kKeyLeftShift, true), key(kKeyS, true), key(kKeyS, false)}, {"KeyDown 225"}},
      {"Shift with F5 and the left arrow is a shortcut",
       {key(kKeyLeftShift, true), key(kKeyF5, true), key(kKeyLeft, true)},
       {"KeyDown 225", "KeyDown 62", "KeyDown 80"}},
      {"Super+1 and Alt+Enter",
       {key(kKeyLeftMeta, true), key(kKeyOne, true), key(kKeyLeftMeta, false), key(kKeyLeftAlt, true),
        key(kKeyEnter, true)},
       {"KeyDown 227", "KeyDown 30", "KeyUp 227", "KeyDown 226", "KeyDown 40"}},
      {"Ctrl with Escape, and a keypad key is unknown",
       {key(kKeyLeftCtrl, true), key(kKeyEsc, true), key(kKeyKp1, true)},
       {"KeyDown 224", "KeyDown 41"}},
      {"the program's own shortcut",
       {key(kKeyLeftCtrl, true), key(kKeyLeftAlt, true), key(kKeyP, true)},
       {"KeyDown 224", "KeyDown 226"}},
      {"a release never seen pressed changes nothing", {key(kKeyLeftCtrl, false), button(kBtnLeft, false)}, {}},
      {"a key held while clicking", {key(kKeyLeftCtrl, true), button(kBtnLeft, true)}, {"KeyDown 224", "LeftClick"}},
  };
  for (const auto& c : cases) {
    Events got;
    for (const InputEvent& e : record(c.events, [] { return os::PointerPosition{640, 360}; })) {
      got.push_back(describe(e));
      EXPECT_EQ(e.timestamp_ns, 7u) << c.what;
      EXPECT_EQ(e.mouse_x, 640) << c.what;
      EXPECT_EQ(e.mouse_y, 360) << c.what;
    }
    EXPECT_EQ(got, c.recorded) << c.what;
  }
}

TEST(DeviceInput, AClickLandsWhereTheStreamLastSawThePointer) {
  forget_stream_pointer();
  EXPECT_EQ(last_stream_pointer(), std::nullopt);
  // No position known: as on X, no event.
  EXPECT_TRUE(record({button(kBtnLeft, true)}, last_stream_pointer).empty());
  const os::PointerPosition places[] = {{12, 34}, {-1920, 5}, {3839, -200}, {0, 0}};
  for (const os::PointerPosition& place : places) {
    publish_stream_pointer(place);
    ASSERT_EQ(last_stream_pointer(), place);
    const auto events = record({button(kBtnLeft, true)}, last_stream_pointer);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].mouse_x, place.x);
    EXPECT_EQ(events[0].mouse_y, place.y);
  }
  forget_stream_pointer();
  EXPECT_EQ(last_stream_pointer(), std::nullopt);
}

TEST(DeviceInput, AStreamWithoutDevicesRecordsNothingAndSaysWhy) {
  os::ScopedTempDir dir("pv-no-input-devices");
  bool sent = false;
  auto stream = start_device_input_event_stream(
      [&](InputEvent) {
        sent = true;
        return true;
      },
      dir.path / "input");
  ASSERT_TRUE(stream) << stream.error().to_string();
  ASSERT_TRUE((*stream)->unavailable());
  EXPECT_EQ((*stream)->unavailable()->code(), os::kInputDevicesMissing);
  (*stream)->stop_and_join();  // nothing to join: returns at once
  EXPECT_FALSE(sent);
}

}  // namespace
}  // namespace pv::input_capture
