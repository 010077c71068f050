#include "os/shell/layer_drag.h"

#include <cmath>

#include "os/shell/gtk_app.h"
#include "os/shell/layer_surface.h"

namespace pv::shell {
namespace {

// The surface's corner where the compositor put it before anything placed it: centred on its monitor.
void settle_unplaced_corner(WindowState& s) {
  if (s.layer_placed) return;
  GdkDisplay* display = gdk_display_get_default();
  GdkWindow* gdk = gtk_widget_get_window(s.window);
  GdkMonitor* monitor = display && gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
  if (!monitor && display && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(s.window), &width, &height);
  s.layer_x = area.x + (area.width - width) / 2;
  s.layer_y = area.y + (area.height - height) / 2;
  s.layer_placed = true;
}

gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
  auto& s = *static_cast<WindowState*>(data);
  if (!s.layer_dragging) return FALSE;
  // The pointer's place over the surface, against where it held the surface: the surface moves by the
  // difference, which puts the pointer back over the same point of it.
  const int dx = static_cast<int>(std::lround(event->x - s.drag_x));
  const int dy = static_cast<int>(std::lround(event->y - s.drag_y));
  if (dx != 0 || dy != 0) {
    s.layer_x += dx;
    s.layer_y += dy;
    place_layer_surface(GTK_WINDOW(s.window), s.layer_x, s.layer_y);
  }
  return TRUE;  // the page sees no motion while its window moves
}

gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto& s = *static_cast<WindowState*>(data);
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
    s.drag_x = event->x;
    s.drag_y = event->y;
    s.pressed = true;
  }
  return FALSE;  // the page decides whether this press moves the window
}

gboolean on_release(GtkWidget*, GdkEventButton*, gpointer data) {
  auto& s = *static_cast<WindowState*>(data);
  s.pressed = false;
  if (!s.layer_dragging) return FALSE;
  s.layer_dragging = false;
  return FALSE;  // the page sees the release of the press it saw
}

}  // namespace

void connect_layer_drag(WindowState& state) {
  GtkWidget* view = GTK_WIDGET(state.view);
  gtk_widget_add_events(view, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_press), &state);
  g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_motion), &state);
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_release), &state);
}

Status begin_layer_drag(WindowState& s) {
  // The page asks on the press of the primary button, so the surface is held where that press was. A click
  // released before the ask arrived moves nothing.
  if (!s.pressed) return ok();
  settle_unplaced_corner(s);
  s.layer_dragging = true;
  return ok();
}

}  // namespace pv::shell
