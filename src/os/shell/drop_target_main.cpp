// For tests: a 300x300 window at (1200, 100) titled "pv-drop-target" that accepts `text/uri-list` drops and
// appends each drop's data to the file named by argv[1]; prints "ready" once it is mapped. Runs until killed.
#include <gtk/gtk.h>

#include <cstdio>

namespace {
const char* log_path = nullptr;

void received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time, gpointer) {
  FILE* out = std::fopen(log_path, "ab");
  if (out) {
    std::fwrite(gtk_selection_data_get_data(data), 1, static_cast<size_t>(gtk_selection_data_get_length(data)), out);
    std::fclose(out);
  }
  gtk_drag_finish(context, TRUE, FALSE, time);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  log_path = argv[1];
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "pv-drop-target");
  gtk_window_set_default_size(GTK_WINDOW(window), 300, 300);
  gtk_window_move(GTK_WINDOW(window), 1200, 100);
  static GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
  gtk_drag_dest_set(window, GTK_DEST_DEFAULT_ALL, targets, 1, GDK_ACTION_COPY);
  g_signal_connect(window, "drag-data-received", G_CALLBACK(received), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                     std::printf("ready\n");
                     std::fflush(stdout);
                     return FALSE;
                   }),
                   nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
