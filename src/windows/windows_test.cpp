// The window operations against the fake window system: each command's operations in order, the placement
// arithmetic, the pages and shapes of the windows, and a failure injected at every step.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "diagnostics/log_line.h"
#include "windows/main_window_modes.h"
#include "windows/recording_controls.h"
#include "windows/secondary_windows.h"
#include "windows/selection_mode.h"
#include "windows/url_component.h"
#include "windows/window_system_fake.h"

namespace pv::windows {
namespace {

using testing::FakeWindowSystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct LogRecorder {
  std::vector<std::string> lines;
  WindowLog sink() {
    return
        [this](diagnostics::Level level, std::string_view message, std::initializer_list<diagnostics::Field> fields) {
          lines.push_back(std::string(diagnostics::level_name(level)) + " " +
                          diagnostics::render_event("t", message, fields));
        };
  }
};

Monitor monitor(int x, int y, int w, int h, double scale) { return Monitor{"", x, y, w, h, scale}; }

TEST(ToolbarPosition, CentresTheScaledStripInPhysicalPixels) {
  struct Case {
    Monitor m;
    int x, y;
  } cases[] = {
      {monitor(0, 0, 1920, 1080, 1.0), 480, 480},      {monitor(0, 0, 1920, 1080, 1.5), 240, 450},
      {monitor(0, 0, 1919, 1080, 1.5), 239, 450},       // 479 / 2, truncated
      {monitor(-1280, 0, 1280, 720, 2.0), -1600, 240},  // wider than its monitor: a negative offset
      {monitor(100, 50, 961, 121, 1.0), 100, 50},       // halves of one pixel are dropped
  };
  for (const auto& c : cases) {
    auto at = toolbar_position(c.m);
    EXPECT_EQ(at.x, c.x) << c.m.width << "@" << c.m.scale_factor;
    EXPECT_EQ(at.y, c.y) << c.m.width << "@" << c.m.scale_factor;
  }
}

// One command against a prepared fake, with the operations it must perform and which of them may fail.
struct CommandCase {
  const char* name;
  std::function<void(FakeWindowSystem&)> prepare;
  std::function<Status(FakeWindowSystem&, LogRecorder&)> run;
  std::vector<std::string> expected;  // the whole log of a successful run
  std::set<std::string> ignored;      // "label.op" whose failure the command drops
};

void main_on_monitor(FakeWindowSystem& ws) { ws.add("main", monitor(0, 0, 1920, 1080, 1.5)); }
void main_only(FakeWindowSystem& ws) { ws.add("main"); }
void two_monitors(FakeWindowSystem& ws) {
  ws.add("main");
  ws.all_monitors = {monitor(0, 0, 2560, 1440, 1.5), monitor(2560, 0, 1920, 1080, 1.0)};
}

std::vector<CommandCase> command_cases() {
  return {
      {"toolbar centred at scale 1.5",
       main_on_monitor,
       [](FakeWindowSystem& ws, LogRecorder&) { return set_toolbar_mode(ws, "main"); },
       {"main.set_decorations(false)", "main.set_shadow(false)", "main.unmaximize()", "main.set_always_on_top(true)",
        "main.set_resizable(false)", "main.set_size(960,120)", "main.current_monitor()",
        "main.set_physical_position(240,450)", "main.set_resizable(false)"},
       {"main.set_decorations", "main.set_shadow"}},
      {"toolbar on a window without a monitor",
       main_only,
       [](FakeWindowSystem& ws, LogRecorder&) { return set_toolbar_mode(ws, "main"); },
       {"main.set_decorations(false)", "main.set_shadow(false)", "main.unmaximize()", "main.set_always_on_top(true)",
        "main.set_resizable(false)", "main.set_size(960,120)", "main.current_monitor()", "main.set_resizable(false)"},
       {"main.set_decorations", "main.set_shadow"}},
      {"toolbar from another window reshapes that window",
       [](FakeWindowSystem& ws) {
         ws.add("main");
         ws.add("settings", monitor(-1280, 0, 1280, 720, 2.0));
       },
       [](FakeWindowSystem& ws, LogRecorder&) { return set_toolbar_mode(ws, "settings"); },
       {"settings.set_decorations(false)", "settings.set_shadow(false)", "settings.unmaximize()",
        "settings.set_always_on_top(true)", "settings.set_resizable(false)", "settings.set_size(960,120)",
        "settings.current_monitor()", "settings.set_physical_position(-1600,240)", "settings.set_resizable(false)"},
       {"settings.set_decorations", "settings.set_shadow"}},
      {"library after the editor leaves the maximised state before it resizes",
       main_only,
       [](FakeWindowSystem& ws, LogRecorder&) { return set_project_library_mode(ws); },
       {"main.set_decorations(false)", "main.set_shadow(false)", "main.set_always_on_top(false)",
        "main.set_resizable(true)", "main.unmaximize()", "main.set_size(780,560)", "main.center()", "main.show()",
        "main.focus()"},
       {"main.set_decorations", "main.set_shadow", "main.center", "main.show", "main.focus"}},
      {"editor",
       main_only,
       [](FakeWindowSystem& ws, LogRecorder& log) { return set_editor_mode(ws, log.sink()); },
       {"main.set_always_on_top(false)", "main.set_resizable(true)", "main.show()", "main.unminimize()",
        "main.maximize()", "main.focus()"},
       {"main.show", "main.unminimize", "main.focus"}},
      {"fullscreen covers the current monitor",
       [](FakeWindowSystem& ws) { ws.add("main", monitor(-1920, 0, 1920, 1080, 1.0)); },
       [](FakeWindowSystem& ws, LogRecorder&) { return set_fullscreen_mode(ws, "main"); },
       {"main.current_monitor()", "main.set_physical_position(-1920,0)", "main.set_physical_size(1920,1080)",
        "main.set_always_on_top(true)", "main.focus()"},
       {}},
      {"fullscreen without a monitor does nothing",
       main_only,
       [](FakeWindowSystem& ws, LogRecorder&) { return set_fullscreen_mode(ws, "main"); },
       {"main.current_monitor()"},
       {}},
      {"window move",
       main_only,
       [](FakeWindowSystem& ws, LogRecorder&) { return start_window_move(ws, "main"); },
       {"main.start_moving()"},
       {}},
      {"close window",
       main_only,
       [](FakeWindowSystem& ws, LogRecorder&) { return close_window(ws, "main"); },
       {"main.close()"},
       {}},
      {"camera opened",
       main_only,
       [](FakeWindowSystem& ws, LogRecorder&) { return open_camera_window(ws); },
       {"camera.create(index.html?mode=camera)"},
       {}},
      {"camera opened again is brought forward",
       [](FakeWindowSystem& ws) {
         ws.add("main");
         ws.add("camera");
       },
       [](FakeWindowSystem& ws, LogRecorder&) { return open_camera_window(ws); },
       {"camera.show()", "camera.focus()"},
       {"camera.show", "camera.focus"}},
      {"camera closed",
       [](FakeWindowSystem& ws) { ws.add("camera"); },
       [](FakeWindowSystem& ws, LogRecorder&) { return close_camera_window(ws); },
       {"camera.close()", "app.emit(camera-closed null)"},
       {"app.emit"}},
      {"camera closed without a camera window still tells the pages",
       main_only,
       [](FakeWindowSystem& ws, LogRecorder&) { return close_camera_window(ws); },
       {"app.emit(camera-closed null)"},
       {"app.emit"}},
      {"crop editor opened",
       main_only,
       [](FakeWindowSystem& ws, LogRecorder&) { return open_crop_window(ws); },
       {"crop-editor.create(index.html?mode=crop)"},
       {}},
      {"settings opened at a section while closed: the page carries it, no event",
       main_only,
       [](FakeWindowSystem& ws, LogRecorder&) { return open_settings_section(ws, std::string("transcription")); },
       {"settings.create(index.html?mode=settings&section=transcription)"},
       {}},
      {"settings opened while open: standard size, centred, the event",
       [](FakeWindowSystem& ws) { ws.add("settings"); },
       [](FakeWindowSystem& ws, LogRecorder&) { return open_settings_section(ws, std::string("transcription")); },
       {"settings.set_size(520,720)", "settings.center()", "settings.show()", "settings.focus()",
        "app.emit(settings-section-requested \"transcription\")"},
       {"settings.set_size", "settings.center", "settings.show", "settings.focus", "app.emit"}},
      {"settings opened while open without a section: no event",
       [](FakeWindowSystem& ws) { ws.add("settings"); },
       [](FakeWindowSystem& ws, LogRecorder&) { return open_settings_section(ws, std::nullopt); },
       {"settings.set_size(520,720)", "settings.center()", "settings.show()", "settings.focus()"},
       {"settings.set_size", "settings.center", "settings.show", "settings.focus"}},
      {"recording controls shown",
       main_only,
       [](FakeWindowSystem& ws, LogRecorder& log) { return show_recording_controls(ws, log.sink()); },
       {"recording_control.create(index.html?mode=recording-control)", "app.post_to_ui()", "recording_control.show()",
        "recording_control.focus()", "recording_control.is_visible()", "main.hide()"},
       {"recording_control.is_visible"}},
      {"recording controls prepared are shown without a second window",
       [](FakeWindowSystem& ws) {
         ws.add("main");
         ws.add("recording_control");
       },
       [](FakeWindowSystem& ws, LogRecorder& log) { return show_recording_controls(ws, log.sink()); },
       {"app.post_to_ui()", "recording_control.show()", "recording_control.focus()", "recording_control.is_visible()",
        "main.hide()"},
       {"recording_control.is_visible"}},
      {"recording controls closed",
       [](FakeWindowSystem& ws) { ws.add("recording_control"); },
       [](FakeWindowSystem& ws, LogRecorder&) { return close_recording_controls(ws); },
       {"recording_control.close()"},
       {}},
      {"recording controls closed when there are none",
       main_only,
       [](FakeWindowSystem& ws, LogRecorder&) { return close_recording_controls(ws); },
       {},
       {}},
      {"selection mode entered on two monitors",
       two_monitors,
       [](FakeWindowSystem& ws, LogRecorder& log) {
         return enter_multiscreen_selection_mode(ws, log.sink(), "main", {true, false, std::nullopt});
       },
       {"main.hide()", "main.monitors()", "app.composited()",
        "overlay_monitor_0.create(index.html?mode=overlay&x=0&y=0&w=2560&h=1440&index=0&mic=true&audio=false&source="
        "display)",
        "overlay_monitor_1.create(index.html?mode=overlay&x=2560&y=0&w=1920&h=1080&index=1&mic=true&audio=false&source="
        "display)",
        "recording_control.create(index.html?mode=recording-control)"},
       {"app.composited", "recording_control.create"}},
      {"selection mode without a compositor: each new overlay loads hidden while its picture is taken",
       [](FakeWindowSystem& ws) {
         two_monitors(ws);
         ws.composited_screen = false;
         ws.add("overlay_monitor_0");
       },
       [](FakeWindowSystem& ws, LogRecorder& log) {
         return enter_multiscreen_selection_mode(ws, log.sink(), "main", {false, false, std::nullopt});
       },
       {"main.hide()", "main.monitors()", "app.composited()",
        "overlay_monitor_1.create(index.html?mode=overlay&x=2560&y=0&w=1920&h=1080&index=1&mic=false&audio=false&"
        "source=display)",
        "recording_control.create(index.html?mode=recording-control)",
        "app.keep_screen_picture(main 2560,0 overlay_monitor_1)", "overlay_monitor_1.focus()"},
       {"app.composited", "recording_control.create", "app.keep_screen_picture"}},
      {"selection mode entered again adds only the missing overlays",
       [](FakeWindowSystem& ws) {
         two_monitors(ws);
         ws.add("overlay_monitor_0");
         ws.add("recording_control");
       },
       [](FakeWindowSystem& ws, LogRecorder& log) {
         return enter_multiscreen_selection_mode(ws, log.sink(), "main", {false, true, std::string("area")});
       },
       {"main.hide()", "main.monitors()", "app.composited()",
        "overlay_monitor_1.create(index.html?mode=overlay&x=2560&y=0&w=1920&h=1080&index=1&mic=false&audio=true&source="
        "area)"},
       {"app.composited"}},
      {"selection mode left",
       [](FakeWindowSystem& ws) {
         ws.add("main");
         ws.add("overlay_monitor_0");
         ws.add("overlay_monitor_12");
         ws.add("overlay_monitor");  // no index: not an overlay
         ws.add("recording_control");
       },
       [](FakeWindowSystem& ws, LogRecorder& log) { return exit_multiscreen_selection_mode(ws, log.sink()); },
       {"app.emit(selection-cancelled null)", "overlay_monitor_0.close()", "overlay_monitor_12.close()",
        "recording_control.close()", "main.show()", "main.focus()"},
       {"app.emit", "overlay_monitor_0.close", "overlay_monitor_12.close", "recording_control.close"}},
      {"selection mode left with nothing open still tells the pages",
       main_only,
       [](FakeWindowSystem& ws, LogRecorder& log) { return exit_multiscreen_selection_mode(ws, log.sink()); },
       {"app.emit(selection-cancelled null)", "main.show()", "main.focus()"},
       {"app.emit"}},
  };
}

std::string op_name(const std::string& line) { return line.substr(0, line.find('(')); }

TEST(WindowCommands, PerformTheirOperationsInOrder) {
  for (const auto& c : command_cases()) {
    FakeWindowSystem ws;
    LogRecorder log;
    c.prepare(ws);
    Status status = c.run(ws, log);
    EXPECT_TRUE(status) << c.name << ": " << (status ? "" : status.error().to_string());
    EXPECT_EQ(ws.log, c.expected) << c.name;
  }
}

// A failure at each step: an ignored one lets the command go on and succeed; any other ends it there with the
// window system's text, and nothing after it is done.
TEST(WindowCommands, StopAtTheFirstFailingStepThatIsNotIgnored) {
  for (const auto& c : command_cases()) {
    std::set<std::string> tried;
    for (size_t i = 0; i < c.expected.size(); ++i) {
      const std::string op = op_name(c.expected[i]);
      if (!tried.insert(op).second) continue;  // the first of two same operations is the one that fails
      FakeWindowSystem ws;
      LogRecorder log;
      c.prepare(ws);
      ws.failing = {op};
      Status status = c.run(ws, log);
      if (c.ignored.count(op)) {
        EXPECT_TRUE(status) << c.name << " failing at " << op;
        continue;
      }
      ASSERT_FALSE(status) << c.name << " failing at " << op;
      EXPECT_EQ(status.error().to_string(), FakeWindowSystem::failure_text(op)) << c.name;
      EXPECT_EQ(ws.log, std::vector<std::string>(c.expected.begin(), c.expected.begin() + long(i) + 1))
          << c.name << " failing at " << op;
    }
  }
}

TEST(WindowCommands, MainWindowCommandsWithoutMainChangeNothing) {
  FakeWindowSystem ws;
  ws.add("settings");
  LogRecorder log;
  for (const Status& status : {set_project_library_mode(ws), set_editor_mode(ws, log.sink())}) {
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().to_string(), "Main window not found");
  }
  EXPECT_TRUE(ws.log.empty());
  EXPECT_TRUE(log.lines.empty());
}

TEST(WindowCommands, LogLinesOfTheEditorControlsAndSelectionMode) {
  FakeWindowSystem ws;
  two_monitors(ws);
  LogRecorder log;
  ASSERT_TRUE(set_editor_mode(ws, log.sink()));
  ASSERT_TRUE(enter_multiscreen_selection_mode(ws, log.sink(), "main", {true, false, std::nullopt}));
  ASSERT_TRUE(show_recording_controls(ws, log.sink()));
  ASSERT_EQ(log.lines.size(), 4u);
  EXPECT_THAT(log.lines[0], ::testing::MatchesRegex("INFO t: \\[PERF\\] Editor window shown after [0-9]+ ms"));
  EXPECT_EQ(log.lines[1], "INFO t: Entering multiscreen selection mode. Mic: true, Audio: false, Source: None");
  EXPECT_EQ(log.lines[2], "INFO t: Detected 2 monitors");
  EXPECT_THAT(log.lines[3],
              ::testing::MatchesRegex(
                  "INFO t: \\[PERF\\] Recording controls native show completed elapsed_ms=[0-9]+ visible=true"));

  FakeWindowSystem failing;
  two_monitors(failing);
  failing.failing = {"recording_control.create", "recording_control.close"};
  failing.add("recording_control");
  failing.windows.erase("recording_control");
  LogRecorder warnings;
  ASSERT_TRUE(enter_multiscreen_selection_mode(failing, warnings.sink(), "main", {false, false, std::string("area")}));
  failing.add("recording_control");
  ASSERT_TRUE(exit_multiscreen_selection_mode(failing, warnings.sink()));
  EXPECT_THAT(
      warnings.lines,
      ElementsAre("INFO t: Entering multiscreen selection mode. Mic: false, Audio: false, Source: Some(\"area\")",
                  "INFO t: Detected 2 monitors",
                  "WARN t: Could not prepare recording controls: injected failure of recording_control.create",
                  "WARN t: Could not close prepared recording controls: injected failure of recording_control.close"));
}

TEST(RecordingControls, AFailedShowLeavesMainAndALostUiLoopIsAnError) {
  FakeWindowSystem ws;
  main_only(ws);
  LogRecorder log;
  ws.failing = {"recording_control.show"};
  ASSERT_FALSE(show_recording_controls(ws, log.sink()));
  EXPECT_TRUE(ws.windows.at("main").visible);
  EXPECT_TRUE(log.lines.empty());

  FakeWindowSystem ended;
  main_only(ended);
  ended.ui_loop_ended = true;
  Status status = show_recording_controls(ended, log.sink());
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().to_string(), "the UI loop has ended");
}

TEST(RecordingControlsPlacement, StaysOutOfTheRecordedRegion) {
  const Monitor a = monitor(0, 0, 1920, 1080, 1.0), b = monitor(1920, 0, 1280, 1024, 1.0);
  const Monitor hidpi = monitor(0, 0, 3840, 2160, 2.0);
  struct Case {
    const char* why;
    std::vector<Monitor> monitors;
    RecordedRegion region;
    int x, y;
  } cases[] = {
      {"a display alone: its bottom edge", {a}, {{0, 0, 1920, 1080}, true}, 856, 1008},
      {"a display beside another: on the other", {a, b}, {{0, 0, 1920, 1080}, true}, 2456, 952},
      {"the second display: on the first", {a, b}, {{1920, 0, 1280, 1024}, true}, 856, 1008},
      {"an area: below it, centred", {a}, {{100, 100, 800, 600}, false}, 396, 712},
      {"an area down to the bottom: above it", {a}, {{100, 400, 800, 680}, false}, 396, 328},
      {"a full-height area: to its right, level with its bottom", {a}, {{0, 0, 1500, 1080}, false}, 1512, 1020},
      {"a full-height area on the right: to its left", {a}, {{300, 0, 1620, 1080}, false}, 80, 1020},
      {"a window at the monitor's edge: kept on the monitor", {a}, {{1800, 100, 400, 300}, false}, 1712, 412},
      {"an area as big as its monitor: the other monitor", {a, b}, {{0, 0, 1920, 1080}, false}, 2456, 952},
      {"an area as big as its only monitor: the bottom edge", {a}, {{0, 0, 1920, 1080}, false}, 856, 1008},
      {"scaled twice: size and gap in physical pixels", {hidpi}, {{0, 0, 3840, 2000}, false}, 1712, 2024},
      {"no monitors known: the region's bottom edge", {}, {{0, 0, 1280, 720}, true}, 536, 648},
  };
  for (const auto& c : cases) {
    const auto at = recording_controls_position(c.monitors, c.region, {208, 60});
    EXPECT_EQ(at.x, c.x) << c.why;
    EXPECT_EQ(at.y, c.y) << c.why;
  }
}

TEST(RecordingControls, ArePlacedBeforeTheyAreShown) {
  FakeWindowSystem ws;
  main_only(ws);
  ws.all_monitors = {monitor(0, 0, 1920, 1080, 1.0), monitor(1920, 0, 1280, 1024, 1.0)};
  LogRecorder log;
  ASSERT_TRUE(show_recording_controls(ws, log.sink(), RecordedRegion{{0, 0, 1920, 1080}, true}));
  EXPECT_THAT(ws.ops_of(recording_control_label),
              ElementsAre(::testing::StartsWith("create("), "monitors()", "set_physical_position(2456,952)", "show()",
                          "focus()", "is_visible()"));
  // A placement that fails still shows the controls where the window system put them.
  FakeWindowSystem failing;
  main_only(failing);
  failing.failing = {"recording_control.monitors"};
  ASSERT_TRUE(show_recording_controls(failing, log.sink(), RecordedRegion{{0, 0, 1920, 1080}, true}));
  EXPECT_TRUE(failing.windows.at(recording_control_label).visible);
  EXPECT_THAT(log.lines, ::testing::Contains(HasSubstr("Could not place the recording controls")));
}

TEST(WindowShapes, FollowTheWindowTable) {
  struct Row {
    WindowConfig config;
    const char* title;
    double w, h;
    bool center, visible, focused, transparent, above, resizable, shadow;
  } rows[] = {
      {camera_window_config(), "Camera", 200, 200, false, true, true, true, true, true, true},
      {crop_window_config(), "Crop recording", 980, 700, true, true, true, false, false, true, true},
      {settings_window_config(std::nullopt), "Settings", 520, 720, true, true, true, false, true, false, true},
      {recording_control_window_config(), "Recording", 208, 60, true, false, false, true, true, false, false},
  };
  for (const auto& r : rows) {
    const auto& c = r.config;
    EXPECT_EQ(c.title, r.title) << c.label;
    EXPECT_EQ(c.width, r.w) << c.label;
    EXPECT_EQ(c.height, r.h) << c.label;
    EXPECT_FALSE(c.decorations) << c.label;
    EXPECT_FALSE(c.x.has_value()) << c.label;
    EXPECT_EQ(c.center, r.center) << c.label;
    EXPECT_EQ(c.visible, r.visible) << c.label;
    EXPECT_EQ(c.focused, r.focused) << c.label;
    EXPECT_EQ(c.transparent, r.transparent) << c.label;
    EXPECT_EQ(c.always_on_top, r.above) << c.label;
    EXPECT_EQ(c.resizable, r.resizable) << c.label;
    EXPECT_EQ(c.shadow, r.shadow) << c.label;
  }
  EXPECT_EQ(settings_window_config(std::nullopt).background, settings_background);
  // The transparent windows whose pages change under the pointer draw each frame afresh.
  EXPECT_TRUE(camera_window_config().gpu_frames && recording_control_window_config().gpu_frames);
  EXPECT_FALSE(settings_window_config(std::nullopt).gpu_frames || crop_window_config().gpu_frames);
  // Only the controls float above the desktop as a layer surface where the compositor has them.
  EXPECT_TRUE(recording_control_window_config().desktop_layer && camera_window_config().desktop_layer);
  EXPECT_FALSE(crop_window_config().desktop_layer || settings_window_config(std::nullopt).desktop_layer);
  // Only the selection overlay keeps the keyboard while it shows; the bubble and the bar take keys when clicked.
  EXPECT_FALSE(recording_control_window_config().keys_while_shown || camera_window_config().keys_while_shown);
  EXPECT_EQ(crop_window_config().min_width, 700);
  EXPECT_EQ(crop_window_config().min_height, 520);
  EXPECT_FALSE(camera_window_config().min_width.has_value());
}

TEST(Overlays, CoverTheirMonitorsInTheWindowSystemsPixels) {
  const SelectionRequest request{true, false, std::nullopt};
  struct Case {
    Monitor m;
    size_t index;
    double x, y, w, h;
    const char* page;
  } cases[] = {
      {monitor(0, 0, 2560, 1440, 1.5), 0, 0, 0, 2560 / 1.5, 960,
       "index.html?mode=overlay&x=0&y=0&w=2560&h=1440&index=0&mic=true&audio=false&source=display"},
      {monitor(2560, 0, 1920, 1080, 1.0), 1, 2560, 0, 1920, 1080,
       "index.html?mode=overlay&x=2560&y=0&w=1920&h=1080&index=1&mic=true&audio=false&source=display"},
      {monitor(-1920, 0, 1920, 1080, 2.0), 2, -960, 0, 960, 540,
       "index.html?mode=overlay&x=-1920&y=0&w=1920&h=1080&index=2&mic=true&audio=false&source=display"},
  };
  for (const auto& c : cases) {
    WindowConfig config = overlay_window_config(c.m, c.index, request);
    EXPECT_EQ(config.label, "overlay_monitor_" + std::to_string(c.index));
    EXPECT_EQ(config.page, c.page);
    EXPECT_DOUBLE_EQ(*config.x, c.x);
    EXPECT_DOUBLE_EQ(*config.y, c.y);
    EXPECT_DOUBLE_EQ(config.width, c.w);
    EXPECT_DOUBLE_EQ(config.height, c.h);
    EXPECT_EQ(config.title, "Overlay");
    EXPECT_TRUE(config.gpu_frames);
    EXPECT_TRUE(config.transparent && config.always_on_top && config.skip_taskbar && config.skip_pager &&
                config.focused && config.visible && config.desktop_layer && config.keys_while_shown);
    EXPECT_FALSE(config.decorations || config.resizable || config.shadow);
  }
}

// Where pictures are taken, an overlay is created hidden, its page waiting for the picture, and shown once the
// picture is kept, or could not be taken. The hidden recording controls are prepared before the pictures, so
// their page loads beside the overlays' pages.
TEST(Overlays, WaitHiddenForTheirPictureOnlyWhereNothingComposites) {
  struct Case {
    const char* name;
    bool composited;
    std::set<std::string> failing;
    bool hidden;
    std::vector<std::string> after_create;
  } cases[] = {
      {"composited", true, {}, false, {}},
      {"pictures",
       false,
       {},
       true,
       {"recording_control.create(index.html?mode=recording-control)",
        "app.keep_screen_picture(main 0,0 overlay_monitor_0)", "overlay_monitor_0.focus()"}},
      {"no picture",
       false,
       {"app.keep_screen_picture"},
       true,
       {"recording_control.create(index.html?mode=recording-control)",
        "app.keep_screen_picture(main 0,0 overlay_monitor_0)", "overlay_monitor_0.focus()"}},
  };
  for (const auto& c : cases) {
    FakeWindowSystem ws;
    ws.add("main");
    ws.all_monitors = {monitor(0, 0, 1920, 1080, 1.0)};
    ws.composited_screen = c.composited;
    ws.failing = c.failing;
    LogRecorder log;
    ASSERT_TRUE(enter_multiscreen_selection_mode(ws, log.sink(), "main", {}));
    const auto& config = ws.windows.at("overlay_monitor_0").config;
    EXPECT_EQ(config.visible, !c.hidden) << c.name;
    EXPECT_EQ(config.picture_coming, c.hidden) << c.name;
    const auto created = std::find_if(ws.log.begin(), ws.log.end(),
                                      [](const std::string& l) { return l.starts_with("overlay_monitor_0.create("); });
    ASSERT_NE(created, ws.log.end()) << c.name;
    EXPECT_EQ(std::vector<std::string>(created + 1, created + 1 + long(c.after_create.size())), c.after_create)
        << c.name;
    EXPECT_EQ(log.lines.size(), c.failing.empty() ? 2u : 3u) << c.name;  // the warning of a picture not taken
  }
}

TEST(QueryValues, AreEncodedSoTheyCannotAddKeys) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"transcription", "transcription"},
               {"display", "display"},
               {"a&b=c#d", "a%26b%3Dc%23d"},
               {"ü /", "%C3%BC%20%2F"},
               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(encode_url_component(c.in), c.out) << c.in;
  EXPECT_EQ(settings_window_config(std::string("x&mode=camera")).page,
            "index.html?mode=settings&section=x%26mode%3Dcamera");
  EXPECT_THAT(overlay_page(monitor(0, 0, 10, 10, 1), 0, {false, false, std::string("area#1")}),
              HasSubstr("&source=area%231"));
  EXPECT_EQ(debug_source(std::string("a\"b")), "Some(\"a\\\"b\")");
  EXPECT_TRUE(is_overlay_label("overlay_monitor_0"));
  EXPECT_TRUE(is_overlay_label("overlay_monitor_"));
  EXPECT_FALSE(is_overlay_label("overlay_monitor"));
}

}  // namespace
}  // namespace pv::windows
