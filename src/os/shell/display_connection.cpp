#include "os/shell/display_connection.h"

#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>

namespace pv::shell {

bool display_connection_lost() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return true;
  // An X connection that breaks ends the process in GDK's own handler; only Wayland's outlives its end.
  if (!GDK_IS_WAYLAND_DISPLAY(display)) return false;
  return wl_display_get_error(gdk_wayland_display_get_wl_display(display)) != 0;
}

}  // namespace pv::shell
