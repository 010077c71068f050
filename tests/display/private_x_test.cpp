// Monitors, the window list without a window manager, input polling and the cursor shape on a private Xvfb.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <mutex>

#include "capture/encoder_ticker.h"
#include "desktop/cursor_shape.h"
#include "desktop/displays.h"
#include "desktop/monitor_lookup.h"
#include "display/x_test_support.h"
#include "input_capture/input_stream.h"
#include "os/input/input.h"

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
  auto displays = pal::list_displays();
  ASSERT_TRUE(displays);
  ASSERT_EQ(displays->size(), 1u);
  EXPECT_EQ((*displays)[0].name, "Display 1");
}

TEST_F(PrivateX, MonitorsFromSetMonitorGetIdsOneAndTwo) {
  ASSERT_TRUE(run_ok({"xrandr", "--setmonitor", "pv-left", "960/254x1080/286+0+0", "screen"}));
  ASSERT_TRUE(run_ok({"xrandr", "--setmonitor", "pv-right", "960/254x1080/286+960+0", "none"}));
  ASSERT_TRUE(run_ok({"sh", "-c", "echo 'Xft.dpi: 120' | xrdb -merge"}));

  auto displays = pal::list_displays();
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
  EXPECT_EQ(pal::primary_display_size(), std::make_pair(960u, 1080u));

  // The capture back ends count the same list: display 2 is monitor index 1, display 3 does not exist.
  EXPECT_EQ(pal::target_monitor_index(pal::DisplayTarget{2}), 1u);
  ASSERT_TRUE(pal::monitor_by_index(1));
  EXPECT_EQ(pal::monitor_by_index(1)->rect, (os::ScreenRect{960, 0, 960, 1080}));
  EXPECT_FALSE(pal::monitor_by_index(2));
  // An area on the right monitor, in points at 125 %.
  EXPECT_EQ(pal::capture_target_bounds(pal::AreaTarget{10, 20, 100, 50, 2}, 1, 1),
            (pal::CaptureBounds{973, 25, 125, 63}));

  ASSERT_TRUE(run_ok({"xrandr", "--delmonitor", "pv-left"}));
  ASSERT_TRUE(run_ok({"xrandr", "--delmonitor", "pv-right"}));
  ASSERT_TRUE(run_ok({"xrdb", "-remove"}));
  displays = pal::list_displays();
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

  std::vector<pal::WindowInfo> windows;
  ASSERT_TRUE(eventually([&] {
    windows = pal::list_capture_windows().value_or({});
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

using EventList = std::vector<pal::InputEvent>;

std::string describe(const pal::InputEvent& e) {
  if (std::holds_alternative<pal::LeftClick>(e.event_type)) return "LeftClick";
  if (std::holds_alternative<pal::RightClick>(e.event_type)) return "RightClick";
  if (auto* d = std::get_if<pal::KeyDown>(&e.event_type)) return "KeyDown " + std::to_string(d->keycode);
  if (auto* u = std::get_if<pal::KeyUp>(&e.event_type)) return "KeyUp " + std::to_string(u->keycode);
  return "other";
}

TEST_F(PrivateX, PollerRecordsClicksAndShortcutsFromTheServer) {
  std::mutex mutex;
  EventList events;
  auto stream = pal::start_input_event_stream([&](pal::InputEvent e) {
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
  EXPECT_TRUE(eventually([&] { return pal::current_cursor_shape(**device) == pal::CursorType::ibeam; }));
  ASSERT_TRUE(run_ok({"xdotool", "mousemove", "1500", "900"}));
  EXPECT_TRUE(eventually([&] { return pal::current_cursor_shape(**device) == pal::CursorType::arrow; }));
  XFreeCursor(text_field.display(), cursor);
}

TEST_F(PrivateX, TickerSamplesThePointerOfEveryFrame) {
  ASSERT_TRUE(run_ok({"xdotool", "mousemove", "123", "456"}));
  auto sampler = pal::open_pointer_sampler();
  ASSERT_TRUE(sampler) << sampler.error().to_string();
  pal::FrameSlot<int> slot;
  slot.publish(std::make_shared<int>(0));
  RecordingShared shared;
  std::atomic<bool>& stop = shared.stop;
  std::atomic<uint64_t>& counter = shared.frames;
  std::vector<pal::FrameEvent> samples;
  pal::FrameEventSender send = [&](pal::FrameEvent e) { return samples.push_back(e), true; };
  pal::SystemTickerClock clock;
  pal::TickerInputs inputs;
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
  pal::TickerReport report = pal::run_encoder_ticker<int>(inputs, slot, [](const int&, uint64_t) { return ok(); });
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
  auto stream = pal::start_input_event_stream([&](pal::InputEvent) { return ++events, true; });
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
  auto displays = pal::list_displays();
  ASSERT_TRUE(displays);
  EXPECT_EQ((*displays)[0].name, "Primary Display");  // the fallback
  auto windows = pal::list_capture_windows();
  ASSERT_FALSE(windows);
  EXPECT_EQ(windows.error().to_string(), "Failed to list windows: cannot open the X display \"" + gone + "\"");
  ::unsetenv("DISPLAY");
}

}  // namespace
}  // namespace pv
