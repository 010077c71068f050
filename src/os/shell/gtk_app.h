#pragma once
// The GTK side of App, shared by the shell's source files only. Everything here is touched on the main
// thread, except what is marked as guarded by a mutex.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <typeindex>
#include <utility>
#include <vector>

#include "os/shell/app.h"
#include "os/shell/media_server.h"

namespace pv::shell {

struct WindowState {
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool shadow = true;
  // Kept above other windows as last asked. GTK forgets it when the window manager drops the state at an
  // unmap (a hidden window has none), so every show asks for it again.
  bool above = false;
  // The inner size last asked for (or last seen from the window manager), in logical pixels: a resize is
  // applied asynchronously, so the window's own size may not show it yet.
  int width = 0, height = 0;
  bool resize_pending = false;  // the size above was asked for and the window has not shown it yet
  // A window the user cannot resize keeps its size through the window manager's hints (minimum = maximum)
  // rather than GTK's own switch, which never lets such a window shrink again when it is given a smaller size.
  bool fixed = false;
  int min_width = 0, min_height = 0;  // logical pixels; 0 = none
  // A surface of the desktop's overlay layer, and where it was last put (logical pixels): the compositor tells
  // no window its place.
  bool layer = false;
  int layer_x = 0, layer_y = 0;
  bool layer_placed = false;  // false: where the compositor centred it
  // A move with the pointer (layer_drag.h): the primary button is down (at drag_x, drag_y over the surface),
  // and the surface follows the pointer until its release.
  bool pressed = false;
  bool layer_dragging = false;
  double drag_x = 0, drag_y = 0;
  bool close_guard = false;  // the page handles close requests itself
  bool destroyed = false;
};

struct App::Impl {
  App* app = nullptr;

  mutable std::mutex state_mutex;
  std::vector<std::pair<std::type_index, std::shared_ptr<void>>> managed;

  std::vector<Plugin> plugins;
  InvokeHandler invoke_handler;
  std::vector<WindowEventListener> listeners;
  SetupHook setup;
  EventTap tap;
  std::function<void(int signal)> on_termination;
  int termination_signals = 0;  // how many have arrived (main thread only)

  Context context;
  AssetScope scope;
  std::unique_ptr<MediaServer> media;
  WebKitWebContext* web_context = nullptr;

  std::map<std::string, std::unique_ptr<WindowState>> windows;  // main thread only
  mutable std::mutex labels_mutex;
  std::vector<std::string> labels;  // a copy of the window labels for other threads

  std::mutex post_mutex;
  std::deque<std::function<void()>> posted;
  bool drain_scheduled = false;
  bool loop_ended = false;
  bool started = false;  // run() has begun: posted work will be run

  struct Backdrop {
    std::shared_ptr<cairo_surface_t> picture;  // BGRX, the monitor's device pixels
    // Calls of the page that asked before the picture was kept; answered when it is (or is given up).
    std::vector<Responder> waiting;
    bool expected = false;  // the picture is on its way: an asking page waits for it
  };
  std::mutex backdrop_mutex;
  std::map<std::string, Backdrop> backdrops;  // by window label, guarded by backdrop_mutex

  std::mutex emit_mutex;  // keeps the tap and the webviews in one emission order

  GMainLoop* loop = nullptr;
  int exit_code = 0;
  bool exit_when_last_window_closes = true;

  WindowState* find_window(const std::string& label);
  WindowState* find_window(WebKitWebView* view);
  void publish_labels();
  void notify(WindowState& state, WindowEventKind kind);
  void register_schemes();
  Result<Window> build_window(const WindowConfig& config);
  void deliver_event_to_views(const std::string& name, const std::string& payload_json);
  std::string csp() const;
};

// Answers a call that asks a plug-in of the shell itself (window, event, dialog, path, opener).
void handle_builtin_plugin(App& app, InvokeRequest&& request, const std::string& plugin, const std::string& op);

// Whether a window has a picture under its page, for the bridge: at once, or once an expected picture is kept.
void answer_backdrop(App::Impl& impl, const std::string& label, const Responder& reply);
// The "draw" handler of a transparent window's web view (the WindowState as data): each paint starts from the
// window's picture, or from a cleared surface where it has none, and the page's frame is drawn over it. (GTK
// hands the paint a buffer that still holds the last frame, and a compositing manager blends what is on it.)
gboolean paint_under_page(GtkWidget* view, cairo_t* cr, gpointer state);

// The bridge script of a window's page.
std::string bridge_script(const std::string& window_label, const std::string& media_base_url);

}  // namespace pv::shell
