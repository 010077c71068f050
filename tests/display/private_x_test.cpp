// Monitors, the window list without a window manager, input polling and the cursor shape on a private Xvfb.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <iostream>
#include <mutex>

#include <unistd.h>

#include "capture/encoder_ticker.h"
#include "desktop/cursor_shape.h"
#include "desktop/displays.h"
#include "desktop/monitor_lookup.h"
#include "display/x_test_support.h"
#include "input_capture/input_stream.h"
#include "os/input/input.h"
#include "os/input/key_grab.h"
#include "recording_commands/recording_shortcuts.h"

namespace pv {
namespace {

using testing::eventually;
using testing::run_ok;

class PrivateX : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    auto server = testing::PrivateXServer::start();
    ASSERT_TRUE(server) << server.error().to_string();
    server_ = std::move(*server).release();
    std::cerr << "private X server on " << server_->display() << "\n";
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static testing::PrivateXServer* server_;
};
testing::PrivateXServer* PrivateX::server_ = nullptr;

// Xvfb's one monitor is named after its output, "screen", which is no name for a user; it has no EDID.
TEST_F(PrivateX, AMonitorNamedAfterItsOutputIsShownByItsNumber) {
  auto displays = desktop::list_displays();
  ASSERT_TRUE(displays);
  ASSERT_EQ(displays->size(), 1u);
  EXPECT_EQ((*displays)[0].name, "Display 1");
}

TEST_F(PrivateX, MonitorsFromSetMonitorGetIdsOneAndTwo) {
  ASSERT_TRUE(run_ok({"xrandr", "--setmonitor", "pv-left", "960/254x1080/286+0+0", "screen"}));
  ASSERT_TRUE(run_ok({"xrandr", "--setmonitor", "pv-right", "960/254x1080/286+960+0", "none"}));
  ASSERT_TRUE(run_ok({"sh", "-c", "echo 'Xft.dpi: 120' | xrdb -merge"}));

  auto displays = desktop::list_displays();
  ASSERT_TRUE(displays);
  ASSERT_EQ(displays->size(), 2u);
  EXPECT_EQ((*displays)[0].id, 1u);
  EXPECT_EQ((*displays)[0].name, "pv-left");
  EXPECT_EQ((*displays)[0].x, 0);
  EXPECT_EQ((*displays)[0].width, 960u);
  EXPECT_EQ((*displays)[1].id, 2u);
  EXPECT_EQ((*displays)[1].name, "pv-right");
  EXPECT_EQ((*displays)[1].x, 960);
  EXPECT_EQ((*displays)[1].height, 1080u);
  EXPECT_EQ(std::count_if(displays->begin(), displays->end(), [](auto& d) { return d.is_main; }), 1);
  EXPECT_DOUBLE_EQ((*displays)[0].scale_factor, 1.25);
  EXPECT_EQ(desktop::primary_display_size(), std::make_pair(960u, 1080u));

  // The capture back ends count the same list: display 2 is monitor index 1, display 3 does not exist.
  EXPECT_EQ(desktop::target_monitor_index(desktop::DisplayTarget{2}), 1u);
  ASSERT_TRUE(desktop::monitor_by_index(1));
  EXPECT_EQ(desktop::monitor_by_index(1)->rect, (os::ScreenRect{960, 0, 960, 1080}));
  EXPECT_FALSE(desktop::monitor_by_index(2));
  // An area on the right monitor, in points at 125 %.
  EXPECT_EQ(desktop::capture_target_bounds(desktop::AreaTarget{10, 20, 100, 50, 2}, 1, 1),
            (desktop::CaptureBounds{973, 25, 125, 63}));

  ASSERT_TRUE(run_ok({"xrandr", "--delmonitor", "pv-left"}));
  ASSERT_TRUE(run_ok({"xrandr", "--delmonitor", "pv-right"}));
  ASSERT_TRUE(run_ok({"xrdb", "-remove"}));
  displays = desktop::list_displays();
  ASSERT_EQ(displays->size(), 1u);
  EXPECT_EQ((*displays)[0].width, 1920u);
  EXPECT_TRUE((*displays)[0].is_main);
  EXPECT_EQ((*displays)[0].scale_factor, 1.0);
}

TEST_F(PrivateX, WindowsWithoutAWindowManagerComeFromTheTree) {
  testing::TestWindow bottom({.title = "pv bottom", .x = 1200, .y = 100, .pid = 1});
  testing::TestWindow top({.title = "pv top", .width = 400, .height = 300, .x = 10, .y = 20, .pid = 1});
  testing::TestWindow menu({.title = "pv menu", .pid = 1, .window_type = "_NET_WM_WINDOW_TYPE_MENU"});
  ASSERT_TRUE(bottom.ok() && top.ok() && menu.ok());

  std::vector<records::WindowInfo> windows;
  ASSERT_TRUE(eventually([&] {
    windows = desktop::list_capture_windows().value_or({});
    return windows.size() == 2;
  })) << windows.size();
  EXPECT_EQ(windows[0].title, "pv top");  // mapped last: on top
  EXPECT_EQ(windows[0].id, top.id());
  EXPECT_EQ(windows[0].x, 10);
  EXPECT_EQ(windows[0].y, 20);
  EXPECT_EQ(windows[0].width, 400u);
  EXPECT_EQ(windows[0].z_order, 0u);
  EXPECT_EQ(windows[0].process_id, 1);
  EXPECT_EQ(windows[0].app_name, "PvTestWindow");
  EXPECT_EQ(windows[1].title, "pv bottom");
  EXPECT_EQ(windows[1].z_order, 1u);
}

using EventList = std::vector<records::InputEvent>;

std::string describe(const records::InputEvent& e) {
  if (std::holds_alternative<records::LeftClick>(e.event_type)) return "LeftClick";
  if (std::holds_alternative<records::RightClick>(e.event_type)) return "RightClick";
  if (auto* d = std::get_if<records::KeyDown>(&e.event_type)) return "KeyDown " + std::to_string(d->keycode);
  if (auto* u = std::get_if<records::KeyUp>(&e.event_type)) return "KeyUp " + std::to_string(u->keycode);
  return "other";
}

TEST_F(PrivateX, PollerRecordsClicksAndShortcutsFromTheServer) {
  std::mutex mutex;
  EventList events;
  auto stream = input_capture::start_input_event_stream([&](records::InputEvent e) {
    std::lock_guard lock(mutex);
    events.push_back(e);
    return true;
  });
  ASSERT_TRUE(stream) << stream.error().to_string();
  auto count = [&] {
    std::lock_guard lock(mutex);
    return events.size();
  };
  // Each press is held for 100 ms: far longer than the 4 ms poll, as a real hand holds a key.
  const std::string hold = "0.1";
  ASSERT_TRUE(run_ok({"xdotool", "mousemove", "300", "400", "mousedown", "1", "sleep", hold, "mouseup", "1"}));
  ASSERT_TRUE(eventually([&] { return count() >= 1; }));
  ASSERT_TRUE(run_ok({"xdotool", "mousemove", "700", "500", "mousedown", "3", "sleep", hold, "mouseup", "3"}));
  ASSERT_TRUE(eventually([&] { return count() >= 2; }));
  // Plain typing and Shift with a letter are not recorded (the Shift changes are).
  ASSERT_TRUE(run_ok({"xdotool", "keydown", "h", "sleep", hold, "keyup", "h"}));
  ASSERT_TRUE(run_ok({"xdotool", "keydown", "shift+a", "sleep", hold, "keyup", "shift+a"}));
  ASSERT_TRUE(eventually([&] { return count() >= 4; }));
  ASSERT_TRUE(run_ok({"xdotool", "keydown", "ctrl+shift+k", "sleep", hold, "keyup", "ctrl+shift+k"}));
  ASSERT_TRUE(eventually([&] { return count() >= 10; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  (*stream)->stop_and_join();

  std::vector<std::string> names;
  for (const auto& e : events) names.push_back(describe(e));
  ASSERT_EQ(names.size(), 10u) << ::testing::PrintToString(names);
  EXPECT_EQ(names[0], "LeftClick");
  EXPECT_EQ(events[0].mouse_x, 300);
  EXPECT_EQ(events[0].mouse_y, 400);
  EXPECT_EQ(names[1], "RightClick");
  EXPECT_EQ(events[1].mouse_x, 700);
  EXPECT_EQ(events[1].mouse_y, 500);
  EXPECT_EQ(names[2], "KeyDown 225");
  EXPECT_EQ(names[3], "KeyUp 225");
  // The chord: Ctrl, Shift and K go down in that order; the releases follow in any order.
  EXPECT_EQ(std::vector<std::string>(names.begin() + 4, names.begin() + 7),
            (std::vector<std::string>{"KeyDown 224", "KeyDown 225", "KeyDown 14"}));
  std::vector<std::string> ups(names.begin() + 7, names.end());
  std::sort(ups.begin(), ups.end());
  EXPECT_EQ(ups, (std::vector<std::string>{"KeyUp 14", "KeyUp 224", "KeyUp 225"}));
  for (size_t i = 1; i < events.size(); ++i) EXPECT_LE(events[i - 1].timestamp_ns, events[i].timestamp_ns);
}

// Collects what a running input stream records.
class RecordedInput {
public:
  RecordedInput() {
    auto stream = input_capture::start_input_event_stream([this](records::InputEvent e) {
      std::lock_guard lock(mutex_);
      events_.push_back(e);
      return true;
    });
    if (stream)
      stream_ = std::move(*stream);
    else
      error_ = stream.error().to_string();
  }
  const std::string& error() const { return error_; }
  size_t count() {
    std::lock_guard lock(mutex_);
    return events_.size();
  }
  bool wait_for(size_t n) {
    return eventually([&] { return count() >= n; });
  }
  EventList stop() {
    stream_->stop_and_join();
    return events();
  }
  EventList events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

private:
  std::mutex mutex_;
  EventList events_;
  std::unique_ptr<input_capture::InputEventStream> stream_;
  std::string error_;
};

std::vector<std::string> names_of(const EventList& events) {
  std::vector<std::string> names;
  for (const auto& e : events) names.push_back(describe(e));
  return names;
}

// xdotool's click and key send the press and the release at once, as a touchpad tap does: no reading of the
// state every few milliseconds could see them down.
TEST_F(PrivateX, InstantClicksAndShortcutsAreEveryOneRecorded) {
  RecordedInput input;
  ASSERT_TRUE(input.error().empty()) << input.error();
  ASSERT_TRUE(run_ok({"xdotool", "mousemove", "250", "260", "click", "--repeat", "5", "--delay", "40", "1"}));
  ASSERT_TRUE(input.wait_for(5));
  ASSERT_TRUE(run_ok({"xdotool", "mousemove", "610", "620", "click", "3"}));
  ASSERT_TRUE(input.wait_for(6));
  ASSERT_TRUE(run_ok({"xdotool", "key", "ctrl+k", "h"}));
  ASSERT_TRUE(input.wait_for(10));
  ASSERT_TRUE(run_ok({"xdotool", "click", "1"}));  // a last marker: nothing more can be on its way
  ASSERT_TRUE(input.wait_for(11));
  const EventList events = input.stop();
  const std::vector<std::string> names = names_of(events);
  ASSERT_EQ(names.size(), 11u) << ::testing::PrintToString(names);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(names[i], "LeftClick") << i;
    EXPECT_EQ(events[i].mouse_x, 250);
    EXPECT_EQ(events[i].mouse_y, 260);
  }
  EXPECT_EQ(names[5], "RightClick");
  EXPECT_EQ(events[5].mouse_x, 610);
  EXPECT_EQ(std::vector<std::string>(names.begin() + 6, names.begin() + 10),
            (std::vector<std::string>{"KeyDown 224", "KeyDown 14", "KeyUp 224", "KeyUp 14"}));  // released in order
  EXPECT_EQ(names[10], "LeftClick");
  for (size_t i = 1; i < events.size(); ++i) EXPECT_LE(events[i - 1].timestamp_ns, events[i].timestamp_ns);
}

// A left-handed pointer: the device's first button is the user's right one, and is recorded so.
TEST_F(PrivateX, ALeftHandedPointerMappingGivesTheButtonsTheUserKnows) {
  ASSERT_TRUE(run_ok({"xmodmap", "-e", "pointer = 3 2 1"}));
  RecordedInput input;
  ASSERT_TRUE(input.error().empty()) << input.error();
  ASSERT_TRUE(run_ok({"xdotool", "mousemove", "50", "60", "click", "1"}));
  ASSERT_TRUE(input.wait_for(1));
  const EventList events = input.stop();
  ASSERT_TRUE(run_ok({"xmodmap", "-e", "pointer = default"}));
  EXPECT_EQ(names_of(events), std::vector<std::string>{"RightClick"});
}

// Sets a 32-bit property on a window of the test's connection.
void set_cardinal(::Display* d, ::Window w, const char* name, long value, const char* type = "CARDINAL") {
  const ::Atom type_atom = XInternAtom(d, type, False);
  XChangeProperty(d, w, XInternAtom(d, name, False), type_atom, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&value), 1);
}

// The recording controls are windows of this process: clicks on them are not the user's work. Without a
// window manager our test windows are children of the root; a frame of a window manager (a window of no
// process with our top-level inside) is passed through to the window it holds.
TEST_F(PrivateX, ClicksOnOurOwnWindowsAreNotRecorded) {
  testing::TestWindow ours(
      {.title = "pv ours", .width = 200, .height = 100, .x = 20, .y = 20, .pid = static_cast<long>(::getpid())});
  testing::TestWindow theirs({.title = "pv theirs",
                              .width = 200,
                              .height = 100,
                              .x = 300,
                              .y = 20,
                              .pid = static_cast<long>(::getpid()) + 100000});
  ASSERT_TRUE(ours.ok() && theirs.ok());
  // A frame at (600, 20) holding a top-level of ours, as a reparenting window manager shows it.
  ::Display* d = ours.display();
  const ::Window frame = XCreateSimpleWindow(d, DefaultRootWindow(d), 600, 20, 220, 140, 0, 0, 0x808080);
  const ::Window framed = XCreateSimpleWindow(d, frame, 10, 30, 200, 100, 0, 0, 0xFFFFFF);
  set_cardinal(d, framed, "_NET_WM_PID", static_cast<long>(::getpid()));
  set_cardinal(d, framed, "WM_STATE", 1, "WM_STATE");
  XMapWindow(d, framed);
  XMapWindow(d, frame);
  XSync(d, False);

  RecordedInput input;
  ASSERT_TRUE(input.error().empty()) << input.error();
  // Whose window a click is on is asked once the press is read, so each click is followed by a Shift
  // tap at the same point, and the pointer moves on only once the tap is recorded.
  const std::tuple<int, int, const char*> clicks[] = {{100, 70, "1"}, {400, 70, "1"},  {700, 100, "1"},
                                                      {610, 25, "1"}, {900, 600, "1"}, {120, 60, "3"}};
  size_t recorded = 0;
  for (const auto& [x, y, button] : clicks) {
    ASSERT_TRUE(
        run_ok({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", button, "key", "shift"}));
    ASSERT_TRUE(eventually([&] {
      const EventList now = input.events();
      return std::count_if(now.begin(), now.end(), [](const records::InputEvent& e) {
               return describe(e) == "KeyUp 225";
             }) > static_cast<long>(recorded);
    }));
    ++recorded;
  }
  const EventList events = input.stop();
  std::vector<std::string> seen;
  for (const auto& e : events) {
    if (describe(e).starts_with("Key")) continue;
    seen.push_back(describe(e) + " " + std::to_string(int(e.mouse_x)) + "," + std::to_string(int(e.mouse_y)));
  }
  // Theirs, the frame's own border (the window manager's, not ours) and the desktop; never ours, whichever button.
  EXPECT_EQ(seen, (std::vector<std::string>{"LeftClick 400,70", "LeftClick 610,25", "LeftClick 900,600"}));
  XDestroyWindow(d, frame);
  XSync(d, False);
}

// The recording's shortcuts reach us from any window while the grab lives: each press once, the plain key
// and other modifiers not at all, Caps Lock making no difference; after the release the keys are free again.
TEST_F(PrivateX, RecordingShortcutsArePressedFromAnywhere) {
  std::mutex mutex;
  std::vector<std::string> actions;
  auto seen = [&] {
    std::lock_guard lock(mutex);
    return actions;
  };
  recording_commands::RecordingShortcutGrab grab;
  ASSERT_TRUE(grab.hold({"Ctrl+Alt+Shift+P", "Ctrl+Alt+Shift+S"}, [&](std::string_view action) {
    std::lock_guard lock(mutex);
    actions.emplace_back(action);
  }));
  using Actions = std::vector<std::string>;
  ASSERT_TRUE(run_ok({"xdotool", "key", "ctrl+alt+shift+p"}));
  ASSERT_TRUE(eventually([&] { return seen().size() >= 1; }));
  ASSERT_TRUE(run_ok({"xdotool", "key", "p", "ctrl+shift+p", "ctrl+alt+p", "ctrl+alt+shift+s"}));
  ASSERT_TRUE(eventually([&] { return seen().size() >= 2; }));
  EXPECT_EQ(seen(), (Actions{"pause_resume", "stop"}));
  // Held long enough to repeat, and with Caps Lock on.
  ASSERT_TRUE(run_ok({"xdotool", "keydown", "ctrl+alt+shift+p", "sleep", "0.8", "keyup", "ctrl+alt+shift+p"}));
  ASSERT_TRUE(run_ok({"xdotool", "key", "Caps_Lock", "ctrl+alt+shift+s", "Caps_Lock"}));
  ASSERT_TRUE(eventually([&] { return seen().size() >= 4; }));
  grab.release();
  EXPECT_FALSE(grab.holding());
  EXPECT_EQ(seen(), (Actions{"pause_resume", "stop", "pause_resume", "stop"}));
  // Released: another client can take the same keys.
  auto again = os::start_key_grab({{0x50, true, true, true, false}}, [&](size_t) {
    std::lock_guard lock(mutex);
    actions.emplace_back("again");
  });
  ASSERT_TRUE(again);
  ASSERT_TRUE(run_ok({"xdotool", "key", "ctrl+alt+shift+p"}));
  ASSERT_TRUE(eventually([&] { return seen().size() >= 5; }));
  EXPECT_EQ(seen().back(), "again");
}

TEST_F(PrivateX, PointerAndCursorShapeOfTheShownCursor) {
  testing::TestWindow text_field({.title = "pv text", .width = 200, .height = 200, .x = 0, .y = 0});
  ASSERT_TRUE(text_field.ok());
  // A cursor named as themes name the text beam, shown over the window.
  ::Cursor cursor = XCreateFontCursor(text_field.display(), 152 /* XC_xterm */);
  XFixesSetCursorName(text_field.display(), cursor, "xterm");
  XDefineCursor(text_field.display(), text_field.id(), cursor);
  XSync(text_field.display(), False);

  auto device = os::open_input_device();
  ASSERT_TRUE(device) << device.error().to_string();
  ASSERT_TRUE(run_ok({"xdotool", "mousemove", "50", "60"}));
  ASSERT_TRUE(eventually([&] { return (*device)->pointer() == os::PointerPosition{50, 60}; }));
  EXPECT_TRUE(eventually([&] { return desktop::current_cursor_shape(**device) == records::CursorType::ibeam; }));
  ASSERT_TRUE(run_ok({"xdotool", "mousemove", "1500", "900"}));
  EXPECT_TRUE(eventually([&] { return desktop::current_cursor_shape(**device) == records::CursorType::arrow; }));
  XFreeCursor(text_field.display(), cursor);
}

TEST_F(PrivateX, TickerSamplesThePointerOfEveryFrame) {
  ASSERT_TRUE(run_ok({"xdotool", "mousemove", "123", "456"}));
  auto sampler = capture::open_pointer_sampler();
  ASSERT_TRUE(sampler) << sampler.error().to_string();
  capture::FrameSlot<int> slot;
  slot.publish(std::make_shared<int>(0));
  RecordingShared shared;
  std::atomic<bool>& stop = shared.stop;
  std::atomic<uint64_t>& counter = shared.frames;
  std::vector<records::FrameEvent> samples;
  capture::FrameEventSender send = [&](records::FrameEvent e) { return samples.push_back(e), true; };
  capture::SystemTickerClock clock;
  capture::TickerInputs inputs;
  inputs.frame_rate = 30;
  inputs.shared = &shared;
  inputs.frame_event_sender = &send;
  inputs.sampler = sampler->get();
  inputs.clock = &clock;
  // Stops once 9 frames (300 ms at 30 fps) are written, however late a busy machine starts the ticker.
  constexpr uint64_t kFrames = 9;
  std::thread stopper([&] {
    (void)eventually([&] { return counter.load() >= kFrames; });
    stop = true;
  });
  capture::TickerReport report =
      capture::run_encoder_ticker<int>(inputs, slot, [](const int&, uint64_t) { return ok(); });
  stopper.join();
  EXPECT_GE(report.frames_written, kFrames);
  ASSERT_EQ(samples.size(), report.frames_written);
  for (size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(samples[i].frame_index, i);
    EXPECT_EQ(samples[i].mouse_x, 123);
    EXPECT_EQ(samples[i].mouse_y, 456);
  }
}

}  // namespace
}  // namespace pv

namespace pv {
namespace {

// The X server going away mid-recording must not end the program: the poller's readings just fail.
TEST(LostXServer, PollerAndListsSurviveTheServerGoing) {
  auto server = testing::PrivateXServer::start();
  ASSERT_TRUE(server) << server.error().to_string();
  std::atomic<int> events{0};
  auto stream = input_capture::start_input_event_stream([&](records::InputEvent) { return ++events, true; });
  ASSERT_TRUE(stream) << stream.error().to_string();
  auto device = os::open_input_device();
  ASSERT_TRUE(device);
  ASSERT_TRUE((*device)->pointer());

  server->reset();  // stops that Xvfb; DISPLAY goes back to what it was
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE((*device)->pointer());
  os::InputSnapshot snapshot;
  EXPECT_FALSE((*device)->read(snapshot));
  EXPECT_FALSE((*device)->cursor_name());
  (*stream)->stop_and_join();
  EXPECT_EQ(events.load(), 0);

  // Parallel tests start X servers of their own, and one may take the freed display number at once; the lists
  // are asked of a display number no server here ever takes, so they surely find nothing to open.
  const std::string gone = ":64999";
  ::setenv("DISPLAY", gone.c_str(), 1);
  auto displays = desktop::list_displays();
  ASSERT_TRUE(displays);
  EXPECT_EQ((*displays)[0].name, "Primary Display");  // the fallback
  auto windows = desktop::list_capture_windows();
  ASSERT_FALSE(windows);
  EXPECT_EQ(windows.error().to_string(), "Failed to list windows: cannot open the X display \"" + gone + "\"");
  ::unsetenv("DISPLAY");
}

}  // namespace
}  // namespace pv
