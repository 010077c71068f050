// A Wayland-native test window (GTK on its Wayland back end) that shows, at every frame the compositor asks
// for, the time since it started in hundredths of a second as a row of white and black squares (the capture
// tests' counter code), over a colour that steps with each frame. It fills the output (fullscreen), or with
// `--window WIDTHxHEIGHT` is a window of that size without decorations; it says "ready 1" once the first frame
// is drawn, and ends when its standard input closes.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "wayland/counter_surface.h"

namespace {

struct Surface {
  gint64 started_us = 0;
  uint64_t frames = 0;
  bool announced = false;
};

gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* s = static_cast<Surface*>(data);
  const gint64 now = g_get_monotonic_time();
  if (s->started_us == 0) s->started_us = now;
  const uint32_t counter = static_cast<uint32_t>((now - s->started_us) / 10000);
  ++s->frames;
  const double step = static_cast<double>(s->frames % 64) / 63.0;
  cairo_set_source_rgb(cr, 0.1, 0.2 + 0.5 * step, 0.6);
  cairo_paint(cr);
  const pv::testing::CounterBand& band = pv::testing::kSurfaceCounterBand;
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_rectangle(cr, band.x - 8, band.y - 8, pv::testing::kCounterBits * band.square + 16, band.square + 16);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  for (int bit = 0; bit < pv::testing::kCounterBits; ++bit) {
    if (counter & (1u << bit)) cairo_rectangle(cr, band.x + bit * band.square, band.y, band.square, band.square);
  }
  cairo_fill(cr);
  if (!s->announced) {
    s->announced = true;
    std::printf("ready 1\n");
    std::fflush(stdout);
  }
  return FALSE;
}

gboolean on_tick(GtkWidget* widget, GdkFrameClock*, gpointer) {
  gtk_widget_queue_draw(widget);
  return G_SOURCE_CONTINUE;
}

gboolean on_stdin(gint fd, GIOCondition, gpointer) {
  char buffer[256];
  if (read(fd, buffer, sizeof buffer) > 0) return G_SOURCE_CONTINUE;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  gdk_set_allowed_backends("wayland");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no Wayland display\n");
    return 2;
  }
  Surface surface;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Counter surface");
  GtkWidget* area = gtk_drawing_area_new();
  gtk_container_add(GTK_CONTAINER(window), area);
  g_signal_connect(area, "draw", G_CALLBACK(on_draw), &surface);
  gtk_widget_add_tick_callback(area, on_tick, nullptr, nullptr);
  g_unix_fd_add(0, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_stdin, nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  int width = 0;
  int height = 0;
  if (argc == 3 && std::strcmp(argv[1], "--window") == 0 && std::sscanf(argv[2], "%dx%d", &width, &height) == 2) {
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  } else {
    gtk_window_fullscreen(GTK_WINDOW(window));
  }
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
