#pragma once
// Webview windows by label: what a window is built from, and a handle for its operations.
//
// Threads: every Window operation may be called from any thread. On the main (UI) thread it runs at once;
// from another thread it is posted to the main loop and the caller waits for its outcome. close() is always
// posted, so a command can answer before its own window goes away. A handle whose window has closed fails
// each operation with "window not found: {label}".

#include <optional>
#include <string>
#include <vector>

#include "common/error.h"

namespace pv::shell {

class App;

struct Monitor {
  std::string name;
  int x = 0, y = 0;  // physical pixels, desktop coordinates
  int width = 0, height = 0;
  double scale_factor = 1.0;
};

struct Point {
  int x = 0, y = 0;
};
struct Extent {
  int width = 0, height = 0;
};

struct WindowConfig {
  std::string label;
  std::string page = "index.html";  // a page of the embedded front end, query allowed
  std::string title;
  double width = 800, height = 600;  // inner size, logical pixels
  std::optional<double> min_width, min_height;
  std::optional<double> x, y;  // logical; both absent = placed by the window manager (or centred)
  bool center = false;
  bool visible = true;
  // A picture to show under the page is being taken (App::set_backdrop_pixels): the page's backdrop call
  // waits for it.
  bool picture_coming = false;
  bool focused = true;
  bool decorations = true;
  bool transparent = false;  // RGBA visual: the page's transparent areas show the desktop
  // Drawn on WebKit's GPU path, where each frame is drawn afresh: WebKit's other path blends a transparent
  // page's new frame onto its last one under a compositing manager. Its frames reach the screen a little later.
  bool gpu_frames = false;
  // The colour an opaque window shows before its page has painted and where the page leaves it bare, as
  // 0xRRGGBB; absent = the web view's default (white).
  std::optional<unsigned> background;
  bool always_on_top = false;
  bool resizable = true;
  bool shadow = true;
  bool skip_taskbar = false;
  bool skip_pager = false;  // no entry in pagers and window switchers
  // Where the compositor offers layer surfaces (layer_surface.h): a surface of the desktop's overlay layer at x,
  // y (else centred on its monitor), above every window and never fitted into a tiling layout. Elsewhere a
  // plain window as above.
  bool desktop_layer = false;
  // Such a surface keeps the keyboard while it shows (the selection overlay, whose Escape must reach it);
  // otherwise it gets the keys when clicked, as a window does.
  bool keys_while_shown = false;
};

enum class WindowEventKind { focused, unfocused, close_requested, destroyed, moved, resized };

struct WindowEvent {
  WindowEventKind kind;
};

class Window {
public:
  Window(App* app, std::string label) : app_(app), label_(std::move(label)) {}
  [[nodiscard]] const std::string& label() const { return label_; }

  Status show();
  Status hide();
  Status close();  // posted; the window closes after the caller has gone on
  Status focus();
  Status maximize();
  Status unmaximize();
  Status toggle_maximize();
  Status minimize();
  Status unminimize();
  Status center();
  Status set_size(double width, double height);  // inner size, logical pixels
  Status set_min_size(std::optional<double> width, std::optional<double> height);
  Status set_position(double x, double y);  // outer position, logical pixels
  Status set_decorations(bool on);
  Status set_shadow(bool on);
  Status set_always_on_top(bool on);
  Status set_resizable(bool on);
  Status set_title(const std::string& title);
  // Starts a system move-drag that follows the pointer until the button is released.
  Status start_moving();
  [[nodiscard]] Result<bool> is_visible();
  // Whether the window has the keyboard focus (is the active toplevel).
  [[nodiscard]] Result<bool> is_focused();
  [[nodiscard]] Result<bool> is_maximized();
  [[nodiscard]] Result<Point> outer_position();  // physical pixels
  [[nodiscard]] Result<Extent> inner_size();     // physical pixels
  [[nodiscard]] Result<double> scale_factor();
  // The monitor that holds most of the window, or nullopt when it lies on none.
  [[nodiscard]] Result<std::optional<Monitor>> current_monitor();
  // The window's own id in the window system (the X window of its client area).
  [[nodiscard]] Result<uint64_t> native_id();
  // Runs a script in the window's page (results are not returned).
  Status eval(const std::string& script);

private:
  App* app_;
  std::string label_;
};

}  // namespace pv::shell
