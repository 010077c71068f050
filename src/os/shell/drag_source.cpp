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

namespace {

// A drag waiting to start: the pointer may still be held by another program a moment after the press (a
// window manager's click-to-focus grab until it lets the press through), and a grab asked for then fails.
struct PendingDrag {
  App* app = nullptr;
  std::string window_label;
  std::vector<std::string> uris;
  std::vector<uint8_t> png;
  std::function<void(Status)> done;
  int tries_left = 10;  // 50 ms apart: half a second
};

// Starts the drag; answers whether to try again later.
bool try_drag(PendingDrag& pending) {
  WindowState* window = pending.app->impl().find_window(pending.window_label);
  if (!window || !window->window || window->destroyed) {
    pending.done(Error("unsupported window handle"));
    return false;
  }
  GdkPixbuf* icon = pixbuf_of(pending.png);
  if (!icon) {
    pending.done(Error("drag image not found"));
    return false;
  }

  auto* session = new DragSession;
  for (const auto& uri : pending.uris) session->uri_list += uri + "\r\n";
  session->done = pending.done;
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
    if (--pending.tries_left > 0) return true;
    pending.done(Error("failed to start drag"));
    return false;
  }
  gtk_drag_set_icon_pixbuf(context, icon, 0, 0);
  g_object_unref(icon);
  return false;
}

gboolean try_again(gpointer data) {
  auto* pending = static_cast<PendingDrag*>(data);
  if (try_drag(*pending)) return G_SOURCE_CONTINUE;
  delete pending;
  return G_SOURCE_REMOVE;
}

}  // namespace

void drag_files(App& app, const std::string& window_label, std::vector<std::string> uris,
                std::span<const uint8_t> icon_png, std::function<void(Status)> done) {
  auto pending = std::make_shared<PendingDrag>(
      PendingDrag{&app, window_label, std::move(uris), std::vector<uint8_t>(icon_png.begin(), icon_png.end()), done});
  Status posted = app.post([pending] {
    auto* mine = new PendingDrag(std::move(*pending));
    if (try_drag(*mine)) {
      g_timeout_add(50, try_again, mine);
    } else {
      delete mine;
    }
  });
  if (!posted) done(posted);
}

}  // namespace pv::shell
