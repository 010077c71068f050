#include "os/shell/layer_surface.h"

#include <gtk-layer-shell/gtk-layer-shell.h>

namespace pv::shell {

bool layer_surfaces_supported() { return gtk_layer_is_supported(); }

void make_layer_surface(GtkWindow* window, bool takes_keys) {
  gtk_layer_init_for_window(window);
  gtk_layer_set_namespace(window, "pennyvale");
  gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
  gtk_layer_set_exclusive_zone(window, -1);
  gtk_layer_set_keyboard_mode(
      window, takes_keys ? GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE : GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
}

void place_layer_surface(GtkWindow* window, int x, int y) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || gdk_display_get_n_monitors(display) == 0) return;
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  gtk_layer_set_monitor(window, monitor);
  gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
  gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
  gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_LEFT, x - area.x);
  gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_TOP, y - area.y);
}

}  // namespace pv::shell
