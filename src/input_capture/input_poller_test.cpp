#include "input_capture/input_poller.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "input_capture/input_stream.h"
#include "input_capture/key_map.h"
#include "os/input/fake_input.h"

namespace pv::input_capture {
namespace {

constexpr uint16_t kLCtrl = 0xA2, kRCtrl = 0xA3, kLShift = 0xA0, kLAlt = 0xA4, kRWin = 0x5C;
constexpr uint16_t kC = 0x43, kK = 0x4B, kA = 0x41, kF5 = 0x74, kEnter = 0x0D, kSpace = 0x20, kOne = 0x31;
constexpr uint16_t kNumpad1 = 0x61, kF13 = 0x7C, kSlash = 0xBF, kLeftArrow = 0x25;

struct Snap {
  std::initializer_list<uint16_t> keys;
  bool left = false;
  bool right = false;
};

os::InputSnapshot snapshot(const Snap& s) {
  os::InputSnapshot out;
  out.left_button = s.left;
  out.right_button = s.right;
  for (uint16_t vk : s.keys) out.keys.set(vk);
  return out;
}

std::string describe(const InputEvent& e) {
  if (std::holds_alternative<LeftClick>(e.event_type)) return "LeftClick";
  if (std::holds_alternative<RightClick>(e.event_type)) return "RightClick";
  if (auto* d = std::get_if<KeyDown>(&e.event_type)) return "KeyDown " + std::to_string(d->keycode);
  return "KeyUp " + std::to_string(std::get<KeyUp>(e.event_type).keycode);
}

// Runs the poller over the snapshots and gives what it recorded.
std::vector<std::string> run(std::initializer_list<Snap> snaps, bool pointer_fails = false) {
  std::vector<std::string> out;
  InputPoller poller(
      [&]() -> std::optional<os::PointerPosition> {
        if (pointer_fails) return std::nullopt;
        return os::PointerPosition{640, 360};
      },
      [] { return uint64_t{1}; });
  for (const Snap& s : snaps) {
    poller.step(snapshot(s), [&](InputEvent e) {
      EXPECT_EQ(e.mouse_x, 640);
      EXPECT_EQ(e.mouse_y, 360);
      out.push_back(describe(e));
      return true;
    });
  }
  return out;
}

using Events = std::vector<std::string>;

TEST(InputPoller, ShortcutOrders) {
  struct Case {
    const char* why;
    std::initializer_list<Snap> snaps;
    Events events;
  };
  const Case cases[] = {
      {"Ctrl, C, C up, Ctrl up",
       {{{kLCtrl}}, {{kLCtrl, kC}}, {{kLCtrl}}, {{}}},
       {"KeyDown 224", "KeyDown 6", "KeyUp 6", "KeyUp 224"}},
      {"Ctrl released before C",
       {{{kLCtrl}}, {{kLCtrl, kC}}, {{kC}}, {{}}},
       {"KeyDown 224", "KeyDown 6", "KeyUp 224", "KeyUp 6"}},
      {"C held first, then Ctrl", {{{kC}}, {{kC, kLCtrl}}, {{kLCtrl}}, {{}}}, {"KeyDown 224", "KeyUp 224"}},
      {"typing without a modifier", {{{kA}}, {{}}, {{kSpace}}, {{kOne}}, {{}}}, {}},
      {"Ctrl+Shift+K chord in one pass",
       {{{kLCtrl, kLShift, kK}}, {{}}},
       {"KeyDown 224", "KeyDown 225", "KeyDown 14", "KeyUp 224", "KeyUp 225", "KeyUp 14"}},
      {"right Ctrl, Alt and Windows",
       {{{kRCtrl, kLAlt, kRWin}}, {{}}},
       {"KeyDown 228", "KeyDown 226", "KeyDown 231", "KeyUp 228", "KeyUp 226", "KeyUp 231"}},
      {"unmapped keys never show", {{{kLCtrl, kNumpad1, kF13}}, {{}}}, {"KeyDown 224", "KeyUp 224"}},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.snaps), c.events) << c.why;
}

TEST(InputPoller, ShiftAloneNeverRecordsTypedCharacters) {
  struct Case {
    const char* why;
    std::initializer_list<Snap> snaps;
    Events events;
  };
  const Case cases[] = {
      {"Shift+A (a capital letter)", {{{kLShift}}, {{kLShift, kA}}, {{kLShift}}, {{}}}, {"KeyDown 225", "KeyUp 225"}},
      {"Shift+1 and Shift+/ (symbols)",
       {{{kLShift}}, {{kLShift, kOne}}, {{kLShift, kSlash}}, {{}}},
       {"KeyDown 225", "KeyUp 225"}},
      {"Shift+Space", {{{kLShift, kSpace}}, {{}}}, {"KeyDown 225", "KeyUp 225"}},
      {"Shift+F5",
       {{{kLShift}}, {{kLShift, kF5}}, {{kLShift}}, {{}}},
       {"KeyDown 225", "KeyDown 62", "KeyUp 62", "KeyUp 225"}},
      {"Shift+Enter and Shift+Left",
       {{{kLShift, kEnter}}, {{kLShift, kLeftArrow}}, {{}}},
       {"KeyDown 225", "KeyDown 40", "KeyUp 40", "KeyDown 80", "KeyUp 225", "KeyUp 80"}},
      {"Ctrl+Shift+A is a shortcut",
       {{{kLCtrl, kLShift}}, {{kLCtrl, kLShift, kA}}, {{}}},
       {"KeyDown 224", "KeyDown 225", "KeyDown 4", "KeyUp 224", "KeyUp 225", "KeyUp 4"}},
      {"Shift+A held, then Ctrl: A stays unrecorded",
       {{{kLShift, kA}}, {{kLShift, kA, kLCtrl}}, {{}}},
       {"KeyDown 225", "KeyDown 224", "KeyUp 224", "KeyUp 225"}},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.snaps), c.events) << c.why;
}

TEST(InputPoller, ClicksAreEdgesWithLeftFirst) {
  EXPECT_EQ(run({{{}, true}, {{}, true}, {{}, true}, {{}, false}}), (Events{"LeftClick"}));
  EXPECT_EQ(run({{{}, true, true}, {{}, false, false}}), (Events{"LeftClick"}));
  EXPECT_EQ(run({{{}, false, true}, {{}, true, true}}), (Events{"RightClick", "LeftClick"}));
  // A click and a shortcut in one pass: the click comes first.
  EXPECT_EQ(run({{{kLCtrl}, true}}), (Events{"LeftClick", "KeyDown 224"}));
}

TEST(InputPoller, ClicksOnOurOwnWindowsAreNotRecorded) {
  bool own = true;
  InputPoller poller(
      [] {
        return std::optional<os::PointerPosition>(os::PointerPosition{3, 4});
      },
      [] { return uint64_t{1}; }, [&] { return own; });
  Events seen;
  auto record = [&](InputEvent e) { return seen.push_back(describe(e)), true; };
  // A click on our window, then a shortcut there (keys are recorded wherever the pointer is).
  poller.step(snapshot({{}, true}), record);
  poller.step(snapshot({{kLCtrl}, false}), record);
  poller.step(snapshot({{}, false, true}), record);
  EXPECT_EQ(seen, (Events{"KeyDown 224", "KeyUp 224"}));
  // Off our window the next press is a click again; the press over ours was still taken as seen.
  own = false;
  poller.step(snapshot({{}, true}), record);
  EXPECT_EQ(seen, (Events{"KeyDown 224", "KeyUp 224", "LeftClick"}));
}

TEST(InputPoller, TheProgramsOwnShortcutsAreNotRecorded) {
  constexpr uint16_t kP = 0x50, kRCtrl2 = 0xA3, kRAlt = 0xA5;
  InputPoller poller(
      [] {
        return std::optional<os::PointerPosition>(os::PointerPosition{0, 0});
      },
      [] { return uint64_t{1}; });
  poller.set_own_shortcuts({{kP, true, true, true, false}});
  Events seen;
  auto record = [&](InputEvent e) { return seen.push_back(describe(e)), true; };
  // Ctrl+Alt+Shift+P, with the right-hand Ctrl and Alt: the modifiers show, the P does not, nor its release.
  poller.step(snapshot({{kRCtrl2, kRAlt, kLShift}}), record);
  poller.step(snapshot({{kRCtrl2, kRAlt, kLShift, kP}}), record);
  poller.step(snapshot({{kRCtrl2, kRAlt, kLShift}}), record);
  poller.step(snapshot({{}}), record);
  EXPECT_EQ(seen, (Events{"KeyDown 228", "KeyDown 225", "KeyDown 230", "KeyUp 228", "KeyUp 225", "KeyUp 230"}));
  // Ctrl+Shift+P is another shortcut: the user's own.
  seen.clear();
  poller.step(snapshot({{kLCtrl, kLShift}}), record);
  poller.step(snapshot({{kLCtrl, kLShift, kP}}), record);
  poller.step(snapshot({{}}), record);
  EXPECT_EQ(seen, (Events{"KeyDown 224", "KeyDown 225", "KeyDown 19", "KeyUp 224", "KeyUp 225", "KeyUp 19"}));
}

TEST(InputPoller, NoPointerNoEventAndTheChangeIsNotReportedLater) {
  EXPECT_EQ(run({{{kLCtrl}, true}}, /*pointer_fails=*/true), Events{});
  bool pointer_works = false;
  InputPoller poller(
      [&]() -> std::optional<os::PointerPosition> {
        if (!pointer_works) return std::nullopt;
        return os::PointerPosition{1, 2};
      },
      [] { return uint64_t{1}; });
  Events seen;
  auto record = [&](InputEvent e) { return seen.push_back(describe(e)), true; };
  poller.step(snapshot({{kLCtrl, kC}, true}), record);
  pointer_works = true;
  poller.step(snapshot({{kLCtrl, kC}, true}), record);
  EXPECT_EQ(seen, Events{});
  // C was held as part of a shortcut even though its press could not be sent, so its release is reported.
  poller.step(snapshot({{}}), record);
  EXPECT_EQ(seen, (Events{"KeyUp 224", "KeyUp 6"}));
}

TEST(KeyMap, EightyTwoKeysWithUsUsages) {
  EXPECT_EQ(mapped_keys().size(), 82u);
  const std::pair<uint16_t, uint16_t> samples[] = {{0x41, 0x04}, {0x5A, 0x1D}, {0x31, 0x1E}, {0x39, 0x26}, {0x30, 0x27},
                                                   {0x1B, 0x29}, {0xBF, 0x38}, {0x70, 0x3A}, {0x7B, 0x45}, {0x22, 0x4E},
                                                   {0x26, 0x52}, {0x5B, 0xE3}, {0x5C, 0xE7}, {0xA5, 0xE6}};
  for (auto [vk, usage] : samples) EXPECT_EQ(vk_to_hid_usage(vk), usage) << vk;
  for (uint16_t vk : {0x10, 0x11, 0x12, 0x14, 0x60, 0x6F, 0x7C, 0x87, 0x90, 0x91, 0x2C, 0x13, 0x5D, 0x01, 0x02, 0xE2}) {
    EXPECT_EQ(vk_to_hid_usage(vk), std::nullopt) << vk;
  }
}

TEST(InputEventStream, PollsUntilStoppedAndSkipsFailedReadings) {
  auto device = std::make_unique<os::FakeInputDevice>();
  device->pointer_position = os::PointerPosition{5, 7};
  // A failed reading between Ctrl down and Ctrl up must not look like a release and a new press.
  device->snapshots = {snapshot({{}}), snapshot({{kLCtrl}}), std::nullopt, snapshot({{kLCtrl}}), snapshot({{}})};

  std::mutex mutex;
  std::vector<InputEvent> events;
  auto stream = start_input_event_stream(
      [&](InputEvent e) {
        std::lock_guard lock(mutex);
        events.push_back(e);
        return true;
      },
      std::move(device));
  ASSERT_TRUE(stream) << stream.error().to_string();
  for (int i = 0; i < 400; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::lock_guard lock(mutex);
    if (events.size() >= 2) break;
  }
  const auto before = std::chrono::steady_clock::now();
  (*stream)->stop_and_join();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200));
  (*stream)->stop_and_join();  // a second call is harmless

  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(describe(events[0]), "KeyDown 224");
  EXPECT_EQ(describe(events[1]), "KeyUp 224");
  EXPECT_EQ(events[0].mouse_x, 5);
  EXPECT_EQ(events[0].mouse_y, 7);
  EXPECT_GT(events[0].timestamp_ns, 1'600'000'000'000'000'000ull);  // a real Unix time
  EXPECT_LE(events[0].timestamp_ns, events[1].timestamp_ns);
}

}  // namespace
}  // namespace pv::input_capture
