#include "os/shell/drag_source.h"

#include <gtk/gtk.h>

#include "os/shell/app.h"
#include "os/shell/gtk_app.h"

namespace pv::shell {

namespace {

// One running drag: what it offers and whom to tell when it ends. Freed at the drag's end.
struct DragSession {
  std::string uri_list;
  std::function<void(Status)> done;
  GtkWidget* source = nullptr;
  gulong data_handler = 0, end_handler = 0;
};

void provide(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint, guint, gpointer data) {
  const auto* session = static_cast<const DragSession*>(data);
  gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                         reinterpret_cast<const guchar*>(session->uri_list.data()),
                         static_cast<gint>(session->uri_list.size()));
}

void finish(GtkWidget*, GdkDragContext*, gpointer data) {
  auto* session = static_cast<DragSession*>(data);
  g_signal_handler_disconnect(session->source, session->data_handler);
  g_signal_handler_disconnect(session->source, session->end_handler);
  auto done = std::move(session->done);
  delete session;
  done(ok());  // a drop and a cancel both end the drag normally
}

GdkPixbuf* pixbuf_of(std::span<const uint8_t> png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf) g_object_ref(pixbuf);
  }
  g_object_unref(loader);
  return pixbuf;
}

}  // namespace

void drag_files(App& app, const std::string& window_label, std::vector<std::string> uris,
                std::span<const uint8_t> icon_png, std::function<void(Status)> done) {
  std::vector<uint8_t> png(icon_png.begin(), icon_png.end());
  Status posted = app.post([&app, window_label, uris = std::move(uris), png = std::move(png), done] {
    WindowState* window = app.impl().find_window(window_label);
    if (!window || !window->window || window->destroyed) return done(Error("unsupported window handle"));
    GdkPixbuf* icon = pixbuf_of(png);
    if (!icon) return done(Error("drag image not found"));

    auto* session = new DragSession;
    for (const auto& uri : uris) session->uri_list += uri + "\r\n";
    session->done = done;
    session->source = window->window;
    session->data_handler = g_signal_connect(window->window, "drag-data-get", G_CALLBACK(provide), session);
    session->end_handler = g_signal_connect(window->window, "drag-end", G_CALLBACK(finish), session);

    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add(targets, gdk_atom_intern_static_string("text/uri-list"), 0, 0);
    // The button the user holds in the page started it; the pointer's current place is the drag's start.
    GdkDragContext* context =
        gtk_drag_begin_with_coordinates(window->window, targets, GDK_ACTION_COPY, 1, nullptr, -1, -1);
    gtk_target_list_unref(targets);
    if (!context) {
      g_signal_handler_disconnect(window->window, session->data_handler);
      g_signal_handler_disconnect(window->window, session->end_handler);
      delete session;
      g_object_unref(icon);
      return done(Error("failed to start drag"));
    }
    gtk_drag_set_icon_pixbuf(context, icon, 0, 0);
    g_object_unref(icon);
  });
  if (!posted) done(posted);
}

}  // namespace pv::shell
