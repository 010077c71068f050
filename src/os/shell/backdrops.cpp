// Still pictures under a window's page, kept in memory and drawn by the window itself beneath the page's
// transparent frame, and what the window code needs to take them: the screen's compositing state and a
// window's X id.
#include "os/shell/gtk_app.h"

#include <cstring>

#include <gdk/gdkx.h>
#undef Status  // Xlib's macro; ours is pv::Status

namespace pv::shell {

Result<uint64_t> Window::native_id() {
  uint64_t id = 0;
  std::optional<Error> failure;
  PV_TRY_STATUS(app_->run_on_main([&] {
    WindowState* found = app_->impl().find_window(label_);
    if (!found) {
      failure = Error("window not found: " + label_);
      return;
    }
    WindowState& s = *found;
    gtk_widget_realize(s.window);
    GdkWindow* gdk = gtk_widget_get_window(s.window);
    if (!gdk || !GDK_IS_X11_WINDOW(gdk)) {
      failure = Error("the window has no X window");
      return;
    }
    id = gdk_x11_window_get_xid(gdk);
  }));
  if (failure) return *failure;
  return id;
}

Result<bool> App::composited() {
  bool composited = false;
  PV_TRY_STATUS(run_on_main([&] {
    GdkScreen* screen = gdk_screen_get_default();
    composited = screen && gdk_screen_is_composited(screen);
  }));
  return composited;
}

namespace {

using Picture = std::shared_ptr<cairo_surface_t>;

Picture picture_of(App::Impl& impl, const std::string& label) {
  std::lock_guard lock(impl.backdrop_mutex);
  auto it = impl.backdrops.find(label);
  return it == impl.backdrops.end() ? nullptr : it->second.picture;
}

}  // namespace

Status App::set_backdrop_pixels(const std::string& label, uint32_t width, uint32_t height,
                                const std::vector<uint8_t>& bgra) {
  if (width == 0 || height == 0 || width > 0x7fff || height > 0x7fff ||
      bgra.size() < static_cast<size_t>(width) * height * 4) {
    return Error("the picture has no pixels");
  }
  // The screen's BGRX bytes are cairo's RGB24 as they stand: one copy, nothing to encode or decode.
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width), static_cast<int>(height));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return Error("could not keep the picture: out of memory");
  }
  cairo_surface_flush(surface);
  unsigned char* to = cairo_image_surface_get_data(surface);
  const auto stride = static_cast<size_t>(cairo_image_surface_get_stride(surface));
  const size_t row = static_cast<size_t>(width) * 4;
  for (uint32_t y = 0; y < height; ++y) std::memcpy(to + y * stride, bgra.data() + y * row, row);
  cairo_surface_mark_dirty(surface);

  std::vector<Responder> waiting;
  {
    std::lock_guard lock(impl_->backdrop_mutex);
    auto& backdrop = impl_->backdrops[label];
    waiting = std::move(backdrop.waiting);
    backdrop = {Picture(surface, cairo_surface_destroy), {}, false};
  }
  for (const auto& reply : waiting) reply.resolve(true);
  // A window already on screen shows the new picture at its next paint.
  (void)post([impl = impl_.get(), label] {
    if (WindowState* window = impl->find_window(label); window && window->view) {
      gtk_widget_queue_draw(GTK_WIDGET(window->view));
    }
  });
  return ok();
}

void App::give_up_backdrop(const std::string& label) {
  std::vector<Responder> waiting;
  {
    std::lock_guard lock(impl_->backdrop_mutex);
    auto it = impl_->backdrops.find(label);
    if (it == impl_->backdrops.end() || !it->second.expected) return;
    waiting = std::move(it->second.waiting);
    impl_->backdrops.erase(it);
  }
  for (const auto& reply : waiting) reply.resolve(false);
}

void answer_backdrop(App::Impl& impl, const std::string& label, const Responder& reply) {
  bool kept = false;
  {
    std::lock_guard lock(impl.backdrop_mutex);
    auto it = impl.backdrops.find(label);
    if (it != impl.backdrops.end() && it->second.expected) {
      it->second.waiting.push_back(reply);
      return;
    }
    kept = it != impl.backdrops.end() && it->second.picture;
  }
  reply.resolve(kept);
}

gboolean paint_under_page(GtkWidget* view, cairo_t* cr, gpointer data) {
  const auto* state = static_cast<const WindowState*>(data);
  auto* impl = static_cast<App::Impl*>(g_object_get_data(G_OBJECT(state->window), "pv-impl"));
  const Picture picture = impl ? picture_of(*impl, state->label) : nullptr;
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  if (picture) {
    // The picture holds the monitor's device pixels; the view is as large in logical ones.
    GtkAllocation area;
    gtk_widget_get_allocation(view, &area);
    const int width = cairo_image_surface_get_width(picture.get());
    const int height = cairo_image_surface_get_height(picture.get());
    if (area.width > 0 && area.height > 0 && (area.width != width || area.height != height)) {
      cairo_scale(cr, static_cast<double>(area.width) / width, static_cast<double>(area.height) / height);
    }
    cairo_set_source_surface(cr, picture.get(), 0, 0);
  } else {
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
  }
  cairo_paint(cr);
  cairo_restore(cr);
  return FALSE;
}

}  // namespace pv::shell
