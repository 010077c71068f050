// Webview windows: building them from a WindowConfig, their signals, and the Window operations.
#include <cmath>

#include "os/shell/display_connection.h"
#include "os/shell/gtk_app.h"
#include "os/shell/layer_drag.h"
#include "os/shell/layer_surface.h"

namespace pv::shell {

namespace {

Status missing(const std::string& label) { return Error("window not found: " + label); }

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  auto* impl = static_cast<App::Impl*>(g_object_get_data(G_OBJECT(state->window), "pv-impl"));
  impl->notify(*state, WindowEventKind::focused);
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  auto* impl = static_cast<App::Impl*>(g_object_get_data(G_OBJECT(state->window), "pv-impl"));
  impl->notify(*state, WindowEventKind::unfocused);
  return FALSE;
}

gboolean on_configure(GtkWidget*, GdkEvent* event, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  // A size the user gave a resizable window is the one to keep when it is later made fixed.
  if (!state->fixed) {
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(state->window), &w, &h);
    (void)event;
    // Until the window shows a size just asked for, older configure events do not replace it.
    if (!state->resize_pending) {
      state->width = w;
      state->height = h;
    } else if (w == state->width && h == state->height) {
      state->resize_pending = false;
    }
  }
  auto* impl = static_cast<App::Impl*>(g_object_get_data(G_OBJECT(state->window), "pv-impl"));
  impl->notify(*state, WindowEventKind::moved);
  impl->notify(*state, WindowEventKind::resized);
  return FALSE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  auto* impl = static_cast<App::Impl*>(g_object_get_data(G_OBJECT(state->window), "pv-impl"));
  impl->notify(*state, WindowEventKind::close_requested);
  if (state->close_guard && state->view) {
    // The page decides: it calls destroy unless it wants the window to stay. Only this webview hears it.
    webkit_web_view_evaluate_javascript(
        state->view, "window.__PENNYVALE__&&window.__PENNYVALE__.__event('window-close-requested',null);", -1, nullptr,
        nullptr, nullptr, nullptr, nullptr);
    return TRUE;
  }
  return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  auto* impl = static_cast<App::Impl*>(g_object_get_data(G_OBJECT(state->window), "pv-impl"));
  state->destroyed = true;
  state->view = nullptr;
  {
    std::lock_guard lock(impl->backdrop_mutex);
    impl->backdrops.erase(state->label);
  }
  impl->publish_labels();
  impl->notify(*state, WindowEventKind::destroyed);
  std::string label = state->label;
  // The state must outlive this signal; drop it from the map on the next turn of the loop.
  (void)impl->app->post([impl, label] {
    auto it = impl->windows.find(label);
    if (it != impl->windows.end() && it->second->destroyed) impl->windows.erase(it);
    bool any = false;
    for (auto& [l, s] : impl->windows) any = any || !s->destroyed;
    if (!any && impl->context.config.exit_when_last_window_closes && impl->loop) g_main_loop_quit(impl->loop);
  });
}

// GTK hands an app-paintable window's paint a buffer that still holds the last frame, and the compositing
// manager blends what is drawn onto it: each paint of a transparent window starts from a cleared surface,
// and the web view then draws its frame over it.
gboolean clear_before_paint(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  return FALSE;
}

GdkRGBA rgba_of(unsigned rgb) {
  return GdkRGBA{((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, 1.0};
}

GdkMonitor* monitor_of(GtkWidget* window) {
  GdkWindow* gdk = gtk_widget_get_window(window);
  GdkDisplay* display = gdk_display_get_default();
  if (!gdk || !display) return nullptr;
  return gdk_display_get_monitor_at_window(display, gdk);
}

Monitor describe(GdkMonitor* monitor) {
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);
  int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return Monitor{model ? model : "",     geometry.x * scale,      geometry.y * scale,
                 geometry.width * scale, geometry.height * scale, static_cast<double>(scale)};
}

// Centres on the monitor that holds the window (or the primary one), by the size last asked for: a resize
// just requested has not reached the window yet.
void center_window(const WindowState& state) {
  GtkWidget* window = state.window;
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = monitor_of(window);
  if (!monitor && display) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  int w = state.width, h = state.height;
  if (w <= 0 || h <= 0) gtk_window_get_size(GTK_WINDOW(window), &w, &h);
  gtk_window_move(GTK_WINDOW(window), area.x + (area.width - w) / 2, area.y + (area.height - h) / 2);
}

// Puts the window's outer corner at a point of the desktop, in logical pixels.
void move_window(WindowState& state, int x, int y) {
  if (!state.layer) {
    gtk_window_move(GTK_WINDOW(state.window), x, y);
    return;
  }
  place_layer_surface(GTK_WINDOW(state.window), x, y);
  state.layer_x = x;
  state.layer_y = y;
  state.layer_placed = true;
}

// The size hints of a window: a fixed size, or its minimum (if any). They reach the X server at once, so a
// maximise asked for right after them is judged by the new ones.
void apply_size_hints(WindowState& s) {
  GdkGeometry hints{};
  auto mask = static_cast<GdkWindowHints>(0);
  if (s.fixed) {
    hints.min_width = hints.max_width = s.width;
    hints.min_height = hints.max_height = s.height;
    mask = static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE);
  } else if (s.min_width > 0 || s.min_height > 0) {
    hints.min_width = s.min_width;
    hints.min_height = s.min_height;
    mask = GDK_HINT_MIN_SIZE;
  }
  gtk_window_set_geometry_hints(GTK_WINDOW(s.window), nullptr, mask ? &hints : nullptr, mask);
  if (GdkWindow* gdk = gtk_widget_get_window(s.window)) gdk_window_set_geometry_hints(gdk, &hints, mask);
}

}  // namespace

Result<Window> App::Impl::build_window(const WindowConfig& config) {
  if (config.label.empty()) return Error("a window needs a label");
  if (find_window(config.label)) return Error("a window with the label " + config.label + " already exists");

  auto state = std::make_unique<WindowState>();
  state->label = config.label;
  state->shadow = config.shadow;
  state->width = static_cast<int>(std::lround(config.width));
  state->height = static_cast<int>(std::lround(config.height));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  state->window = window;
  state->layer = config.desktop_layer && layer_surfaces_supported();
  if (state->layer) {
    make_layer_surface(GTK_WINDOW(window), config.keys_while_shown);
    // A layer surface takes its size from its content alone, and a web view asks for none.
    gtk_widget_set_size_request(window, state->width, state->height);
  }
  g_object_set_data(G_OBJECT(window), "pv-impl", this);
  gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(std::lround(config.width)),
                              static_cast<int>(std::lround(config.height)));
  state->fixed = !config.resizable;
  state->min_width = static_cast<int>(std::lround(config.min_width.value_or(0)));
  state->min_height = static_cast<int>(std::lround(config.min_height.value_or(0)));
  apply_size_hints(*state);
  gtk_window_set_decorated(GTK_WINDOW(window), config.decorations);
  state->above = config.always_on_top;
  gtk_window_set_keep_above(GTK_WINDOW(window), config.always_on_top);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), config.skip_taskbar);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(window), config.skip_pager);
  gtk_window_set_accept_focus(GTK_WINDOW(window), TRUE);
  gtk_window_set_focus_on_map(GTK_WINDOW(window), config.focused);
  if (config.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(window);
    GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
    if (visual) gtk_widget_set_visual(window, visual);
    gtk_widget_set_app_paintable(window, TRUE);
    g_signal_connect(window, "draw", G_CALLBACK(clear_before_paint), nullptr);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string script = bridge_script(config.label, media ? media->base_url() : std::string());
  WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_mediasource(settings, TRUE);
  webkit_settings_set_enable_webaudio(settings, TRUE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_mock_capture_devices(settings, context.config.mock_capture_devices);
  webkit_settings_set_hardware_acceleration_policy(settings, config.gpu_frames
                                                                 ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                 : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  if (g_getenv("PENNYVALE_DEVTOOLS")) webkit_settings_set_enable_developer_extras(settings, TRUE);
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", content, "settings", settings,
      "website-policies", policies, "is-controlled-by-automation", context.config.automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  g_object_unref(policies);
  state->view = view;
  if (config.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
    // The web view has a window of its own and draws its frame over whatever its paint buffer holds.
    g_signal_connect(view, "draw", G_CALLBACK(paint_under_page), state.get());
  } else if (config.background) {
    GdkRGBA colour = rgba_of(*config.background);
    webkit_web_view_set_background_color(view, &colour);
  }
  extern void connect_view_policies(App::Impl*, WebKitWebView*);
  extern void connect_script_dialogs(App::Impl*, WebKitWebView*);
  connect_view_policies(this, view);
  connect_script_dialogs(this, view);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  if (state->layer) connect_layer_drag(*state);

  WindowState* raw = state.get();
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), raw);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), raw);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), raw);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), raw);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), raw);
  windows[config.label] = std::move(state);
  publish_labels();
  if (config.picture_coming) {
    std::lock_guard lock(backdrop_mutex);
    backdrops[config.label].expected = true;
  }

  std::string page = config.page;
  while (!page.empty() && page.front() == '/') page.erase(0, 1);
  std::string uri = std::string(page_origin) + "/" + page;
  webkit_web_view_load_uri(view, uri.c_str());

  gtk_widget_show(GTK_WIDGET(view));
  if (config.x && config.y) {
    move_window(*raw, static_cast<int>(std::lround(*config.x)), static_cast<int>(std::lround(*config.y)));
  } else if (raw->layer) {
    // A layer surface anchored to no edge is centred on its monitor by the compositor.
  } else if (config.center) {
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  }
  if (config.visible) {
    gtk_widget_show(window);
    if (config.focused && !display_connection_lost()) gtk_window_present(GTK_WINDOW(window));
  } else {
    gtk_widget_realize(window);
  }
  return Window(app, config.label);
}

Result<Window> App::create_window(const WindowConfig& config) {
  std::optional<Result<Window>> result;
  PV_TRY_STATUS(run_on_main([&] { result = impl_->build_window(config); }));
  return std::move(*result);
}

Result<std::vector<Monitor>> App::monitors() {
  std::vector<Monitor> out;
  PV_TRY_STATUS(run_on_main([&] {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      out.push_back(describe(gdk_display_get_monitor(display, i)));
    }
  }));
  return out;
}

Result<std::optional<Monitor>> App::primary_monitor() {
  std::optional<Monitor> out;
  PV_TRY_STATUS(run_on_main([&] {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (monitor) out = describe(monitor);
  }));
  return out;
}

// Runs op on the main thread with the window's state; a window that is gone fails the operation.
template <class F>
static Status with_window(App* app, const std::string& label, F op) {
  Status status = ok();
  PV_TRY_STATUS(app->run_on_main([&] {
    WindowState* state = app->impl().find_window(label);
    if (!state) {
      status = missing(label);
      return;
    }
    status = op(*state);
  }));
  return status;
}

#define PV_WINDOW_OP(name, body)                                     \
  Status Window::name {                                              \
    return with_window(app_, label_, [&](WindowState& s) -> Status { \
      GtkWindow* w = GTK_WINDOW(s.window);                           \
      (void)w;                                                       \
      body;                                                          \
      return ok();                                                   \
    });                                                              \
  }

// Before mapping: GTK hands the state to the window manager with the map.
static void show_window(WindowState& s) {
  if (!gtk_widget_get_visible(s.window)) gtk_window_set_keep_above(GTK_WINDOW(s.window), s.above);
  gtk_widget_show(s.window);
}

PV_WINDOW_OP(show(), show_window(s))
PV_WINDOW_OP(hide(), gtk_widget_hide(s.window))
PV_WINDOW_OP(focus(), show_window(s); if (!display_connection_lost()) gtk_window_present(w))

PV_WINDOW_OP(maximize(), gtk_window_maximize(w))
PV_WINDOW_OP(unmaximize(), gtk_window_unmaximize(w))
PV_WINDOW_OP(toggle_maximize(), if (gtk_window_is_maximized(w)) gtk_window_unmaximize(w); else gtk_window_maximize(w))
PV_WINDOW_OP(minimize(), gtk_window_iconify(w))
PV_WINDOW_OP(unminimize(), gtk_window_deiconify(w))
PV_WINDOW_OP(center(), center_window(s))
// A window that is not resizable gets this size as its fixed size; a resizable one only a new size (and default
// size, for windows not mapped yet).
PV_WINDOW_OP(set_size(double width, double height), {
  int wi = std::max(1, static_cast<int>(std::lround(width)));
  int he = std::max(1, static_cast<int>(std::lround(height)));
  s.resize_pending = s.resize_pending || s.width != wi || s.height != he;
  s.width = wi;
  s.height = he;
  gtk_window_set_default_size(w, wi, he);
  if (s.layer) gtk_widget_set_size_request(s.window, wi, he);
  if (s.fixed) apply_size_hints(s);
  gtk_window_resize(w, wi, he);
})
PV_WINDOW_OP(set_position(double x, double y),
             move_window(s, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))))
PV_WINDOW_OP(set_decorations(bool on), gtk_window_set_decorated(w, on))
// The window manager draws shadows here; the flag is kept for the page and for queries.
PV_WINDOW_OP(set_shadow(bool on), s.shadow = on)
PV_WINDOW_OP(set_always_on_top(bool on), s.above = on; gtk_window_set_keep_above(w, on))
PV_WINDOW_OP(set_resizable(bool on), {
  s.fixed = !on;
  apply_size_hints(s);
})
PV_WINDOW_OP(set_title(const std::string& title), gtk_window_set_title(w, title.c_str()))
PV_WINDOW_OP(set_min_size(std::optional<double> width, std::optional<double> height), {
  s.min_width = static_cast<int>(std::lround(width.value_or(0)));
  s.min_height = static_cast<int>(std::lround(height.value_or(0)));
  apply_size_hints(s);
})

Status Window::start_moving() {
  return with_window(app_, label_, [&](WindowState& s) -> Status {
    if (s.layer) return begin_layer_drag(s);
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return Error("no pointer device to move the window with");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(s.window), 1, x, y, GDK_CURRENT_TIME);
    return ok();
  });
}

Status Window::close() {
  App* app = app_;
  std::string label = label_;
  return app_->post([app, label] {
    WindowState* state = app->impl().find_window(label);
    if (state) gtk_widget_destroy(state->window);
  });
}

Status Window::eval(const std::string& script) {
  return with_window(app_, label_, [&](WindowState& s) -> Status {
    webkit_web_view_evaluate_javascript(s.view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    return ok();
  });
}

Result<bool> Window::is_visible() {
  bool visible = false;
  PV_TRY_STATUS(with_window(app_, label_, [&](WindowState& s) -> Status {
    visible = gtk_widget_get_visible(s.window);
    return ok();
  }));
  return visible;
}

Result<bool> Window::is_focused() {
  bool focused = false;
  PV_TRY_STATUS(with_window(app_, label_, [&](WindowState& s) -> Status {
    focused = gtk_window_is_active(GTK_WINDOW(s.window));
    return ok();
  }));
  return focused;
}

Result<bool> Window::is_maximized() {
  bool maximized = false;
  PV_TRY_STATUS(with_window(app_, label_, [&](WindowState& s) -> Status {
    maximized = gtk_window_is_maximized(GTK_WINDOW(s.window));
    return ok();
  }));
  return maximized;
}

Result<Point> Window::outer_position() {
  Point point;
  PV_TRY_STATUS(with_window(app_, label_, [&](WindowState& s) -> Status {
    int scale = gtk_widget_get_scale_factor(s.window);
    if (s.layer) {
      point = {s.layer_x, s.layer_y};
    } else {
      gtk_window_get_position(GTK_WINDOW(s.window), &point.x, &point.y);
    }
    point.x *= scale;
    point.y *= scale;
    return ok();
  }));
  return point;
}

Result<Extent> Window::inner_size() {
  Extent extent;
  PV_TRY_STATUS(with_window(app_, label_, [&](WindowState& s) -> Status {
    int scale = gtk_widget_get_scale_factor(s.window);
    gtk_window_get_size(GTK_WINDOW(s.window), &extent.width, &extent.height);
    extent.width *= scale;
    extent.height *= scale;
    return ok();
  }));
  return extent;
}

Result<double> Window::scale_factor() {
  double scale = 1;
  PV_TRY_STATUS(with_window(app_, label_, [&](WindowState& s) -> Status {
    scale = gtk_widget_get_scale_factor(s.window);
    return ok();
  }));
  return scale;
}

Result<std::optional<Monitor>> Window::current_monitor() {
  std::optional<Monitor> out;
  PV_TRY_STATUS(with_window(app_, label_, [&](WindowState& s) -> Status {
    GdkMonitor* monitor = monitor_of(s.window);
    if (monitor) out = describe(monitor);
    return ok();
  }));
  return out;
}

}  // namespace pv::shell
