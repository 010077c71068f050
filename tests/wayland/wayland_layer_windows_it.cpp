// The selection overlay, the recording controls and the camera bubble as the program configures them
// (src/windows), built by the real shell inside the private sway desktop of run_in_wayland_session.sh, over a
// plain window that sway tiles to fill its output: each is a layer surface of its own size and place, above
// that window and no node of sway's layout, and the controls follow a drag. Checked on screenshots of the
// output (grim) and on sway's own tree.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "os/process/process.h"
#include "os/shell/app.h"
#include "shell/page_assets.h"
#include "wayland/counter_video.h"
#include "windows/recording_controls.h"
#include "windows/secondary_windows.h"
#include "windows/selection_mode.h"

namespace pv::testing {
namespace {

using namespace std::chrono_literals;

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
constexpr Rgb kWhite{255, 255, 255}, kMagenta{255, 0, 255}, kCyan{0, 255, 255};

std::string page_of(const char* colour) {
  return std::string("<!doctype html><html><body style=\"margin:0;background:") + colour + "\"></body></html>";
}

// The output as grim reads it through the compositor; nothing when it cannot.
struct Screen {
  uint32_t width = 0, height = 0;
  std::string rgb;
  Rgb at(uint32_t x, uint32_t y) const {
    const size_t i = (size_t{y} * width + x) * 3;
    return {static_cast<uint8_t>(rgb[i]), static_cast<uint8_t>(rgb[i + 1]), static_cast<uint8_t>(rgb[i + 2])};
  }
};
std::optional<Screen> screenshot() {
  auto shot = os::run({"grim", "-t", "ppm", "-"});
  if (!shot || !shot->status.success()) return std::nullopt;
  std::istringstream in(shot->stdout_text);
  std::string magic;
  Screen screen;
  unsigned max = 0;
  in >> magic >> screen.width >> screen.height >> max;
  in.get();
  if (magic != "P6" || max != 255) return std::nullopt;
  screen.rgb.assign(std::istreambuf_iterator<char>(in), {});
  if (screen.rgb.size() < size_t{screen.width} * screen.height * 3) return std::nullopt;
  return screen;
}

// A colour the screen should show at a point.
struct Probe {
  uint32_t x, y;
  Rgb colour;
};

std::string describe(const std::optional<Screen>& screen, const std::vector<Probe>& probes) {
  if (!screen) return "no screenshot";
  std::string out;
  for (const Probe& p : probes) {
    const Rgb c = screen->at(p.x, p.y);
    out += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")=" + std::to_string(c.r) + "," +
           std::to_string(c.g) + "," + std::to_string(c.b) + " ";
  }
  return out;
}

// Waits until the output shows every probe's colour; what it showed instead when the limit passes.
std::optional<std::string> screen_not_showing(const std::vector<Probe>& probes, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::optional<Screen> screen;
  while (std::chrono::steady_clock::now() < deadline) {
    screen = screenshot();
    bool all = screen && screen->width == kOutputWidth && screen->height == kOutputHeight;
    for (const Probe& p : probes) all = all && screen->at(p.x, p.y) == p.colour;
    if (all) return std::nullopt;
    std::this_thread::sleep_for(200ms);
  }
  return describe(screen, probes);
}

// Hands the web view of the window titled `title` a pointer event at (x, y) over it, as GDK delivers one from
// the compositor (the desktop has no pointer device to move). Runs on the UI thread.
void send_pointer_event(shell::App& app, const char* title, GdkEventType type, double x, double y) {
  (void)app.run_on_main([&] {
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* view = nullptr;
    for (GList* w = windows; w; w = w->next) {
      const char* t = gtk_window_get_title(GTK_WINDOW(w->data));
      if (t && std::string(t) == title) view = gtk_bin_get_child(GTK_BIN(w->data));
    }
    g_list_free(windows);
    GdkWindow* surface = view ? gtk_widget_get_window(view) : nullptr;
    if (!surface) return;
    GdkEvent* event = gdk_event_new(type);
    event->any.window = GDK_WINDOW(g_object_ref(surface));
    event->any.send_event = TRUE;
    if (type == GDK_MOTION_NOTIFY) {
      event->motion.x = x, event->motion.y = y;
      event->motion.state = GDK_BUTTON1_MASK;
      event->motion.time = GDK_CURRENT_TIME;
    } else {
      event->button.x = x, event->button.y = y;
      event->button.button = GDK_BUTTON_PRIMARY;
      event->button.time = GDK_CURRENT_TIME;
    }
    if (GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default()))
      gdk_event_set_device(event, gdk_seat_get_pointer(seat));
    gtk_widget_event(view, event);
    gdk_event_free(event);
  });
}

std::string sway_tree() {
  auto tree = os::run({"swaymsg", "-t", "get_tree", "-r"});
  return tree && tree->status.success() ? tree->stdout_text : std::string();
}

TEST(WaylandLayerWindows, TheOverlayTheControlsAndTheCameraAreLayerSurfacesAboveThePlainWindow) {
  shell::testing::TestAssets assets;
  assets.add("plain.html", page_of("#ffffff"));
  assets.add("magenta.html", page_of("#ff00ff"));
  assets.add("cyan.html", page_of("#00ffff"));
  shell::Context context;
  context.assets = assets.table();
  context.config.product_name = "Pennyvale";
  context.config.ephemeral = true;
  context.config.exit_when_last_window_closes = false;
  shell::WindowConfig plain;
  plain.label = "main";
  plain.title = "Plain window";
  plain.page = "plain.html";
  context.config.windows = {plain};

  std::vector<std::string> failures;
  std::atomic<bool> done = false;
  shell::App app;
  std::thread worker;
  app.set_setup([&](shell::App& a) -> Status {
    worker = std::thread([&a, &failures, &done] {
      auto fail = [&](std::string why) { failures.push_back(std::move(why)); };
      const std::vector<Probe> plain_only = {{5, 5, kWhite}, {320, 240, kWhite}, {634, 474, kWhite}};
      if (auto seen = screen_not_showing(plain_only, 30s)) fail("the plain window does not fill the output: " + *seen);

      // The selection overlay of the output, as the program asks for it.
      const windows::Monitor output{"HEADLESS-1", 0, 0, static_cast<int>(kOutputWidth), static_cast<int>(kOutputHeight),
                                    1.0};
      shell::WindowConfig overlay = windows::overlay_window_config(output, 0, windows::SelectionRequest{});
      overlay.page = "magenta.html";
      if (auto made = a.create_window(overlay); !made) fail("overlay: " + made.error().to_string());
      const std::vector<Probe> covered = {{0, 0, kMagenta}, {320, 240, kMagenta}, {639, 479, kMagenta}};
      if (auto seen = screen_not_showing(covered, 20s)) fail("the overlay does not cover the output: " + *seen);
      const std::string tree = sway_tree();
      if (tree.find("\"Plain window\"") == std::string::npos) fail("sway's tree lacks the plain window: " + tree);
      if (tree.find("\"Overlay\"") != std::string::npos) fail("the overlay is a window of sway's layout: " + tree);
      if (auto w = a.window(overlay.label)) (void)w->close();

      // The recording controls, put where the program would put them beside a recorded region.
      shell::WindowConfig controls = windows::recording_control_window_config();
      controls.page = "cyan.html";
      controls.visible = true;
      if (auto made = a.create_window(controls); !made) fail("controls: " + made.error().to_string());
      if (auto w = a.window(controls.label)) {
        if (Status moved = w->set_position(100, 50); !moved) fail("controls moved: " + moved.error().to_string());
      }
      const auto right = static_cast<uint32_t>(100 + controls.width),
                 bottom = static_cast<uint32_t>(50 + controls.height);
      const std::vector<Probe> bar = {{100, 50, kCyan},
                                      {right - 1, bottom - 1, kCyan},
                                      {99, 49, kWhite},
                                      {right, bottom, kWhite},
                                      {320, 240, kWhite}};
      if (auto seen = screen_not_showing(bar, 20s)) fail("the controls are not at 100,50 in their own size: " + *seen);
      if (sway_tree().find("\"Recording\"") != std::string::npos) fail("the controls are a window of sway's layout");

      // A drag on the bar as its page starts one: the button pressed over it, the page's ask to move, the
      // pointer 60 right and 40 down of the press, the release; a motion after the release moves nothing.
      send_pointer_event(a, "Recording", GDK_BUTTON_PRESS, 20, 10);
      if (auto w = a.window(controls.label)) {
        if (Status moving = w->start_moving(); !moving) fail("controls' move: " + moving.error().to_string());
      }
      send_pointer_event(a, "Recording", GDK_MOTION_NOTIFY, 50, 30);
      std::this_thread::sleep_for(100ms);
      // The pointer 30, 20 further: over the surface, that is where the last motion was (it moved by as much).
      send_pointer_event(a, "Recording", GDK_MOTION_NOTIFY, 50, 30);
      send_pointer_event(a, "Recording", GDK_BUTTON_RELEASE, 20, 10);
      send_pointer_event(a, "Recording", GDK_MOTION_NOTIFY, 200, 200);
      const std::vector<Probe> dragged = {{160, 90, kCyan},
                                          {right + 59, bottom + 39, kCyan},
                                          {159, 89, kWhite},
                                          {right + 60, bottom + 40, kWhite},
                                          {100, 50, kWhite}};
      if (auto seen = screen_not_showing(dragged, 20s)) fail("the dragged controls are not at 160,90: " + *seen);
      if (auto w = a.window(controls.label)) {
        auto at = w->outer_position();
        if (!at || at->x != 160 || at->y != 90) fail("the controls do not say they are at 160,90");
        (void)w->close();
      }

      // The camera bubble: centred by the compositor, above the plain window, no node of sway's layout.
      shell::WindowConfig camera = windows::camera_window_config();
      camera.page = "magenta.html";
      if (auto made = a.create_window(camera); !made) fail("camera: " + made.error().to_string());
      const auto cw = static_cast<uint32_t>(camera.width), ch = static_cast<uint32_t>(camera.height);
      const uint32_t cx = (kOutputWidth - cw) / 2, cy = (kOutputHeight - ch) / 2;
      const std::vector<Probe> bubble = {{cx, cy, kMagenta},
                                         {cx + cw - 1, cy + ch - 1, kMagenta},
                                         {cx - 1, cy - 1, kWhite},
                                         {cx + cw, cy + ch, kWhite}};
      if (auto seen = screen_not_showing(bubble, 20s))
        fail("the camera bubble is not centred above the window: " + *seen);
      if (sway_tree().find("\"Camera\"") != std::string::npos) fail("the camera bubble is a window of sway's layout");
      done = true;
      a.exit(0);
    });
    return ok();
  });
  Status ran = app.run(std::move(context));
  if (worker.joinable()) worker.join();
  ASSERT_TRUE(ran) << ran.error().to_string();
  EXPECT_TRUE(done);
  for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

}  // namespace
}  // namespace pv::testing
