// Still pictures under a window's page, kept in memory and served on the page scheme to that window only, and
// what the window code needs to take them: the screen's compositing state and a window's X id.
#include "os/shell/gtk_app.h"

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

Json address_of(const App::Impl::Backdrop& backdrop) {
  return std::string(page_origin) + std::string(backdrop_prefix) + std::to_string(backdrop.serial);
}

}  // namespace

void App::set_backdrop(const std::string& label, std::string bytes, std::string mime_type) {
  std::vector<Responder> waiting;
  Json address;
  {
    std::lock_guard lock(impl_->backdrop_mutex);
    auto& backdrop = impl_->backdrops[label];
    waiting = std::move(backdrop.waiting);
    backdrop = {std::move(bytes), std::move(mime_type), ++impl_->backdrop_serial, {}, false};
    address = address_of(backdrop);
  }
  for (const auto& reply : waiting) reply.resolve(address);
}

Status App::set_backdrop_pixels(const std::string& label, uint32_t width, uint32_t height,
                                const std::vector<uint8_t>& bgra) {
  if (width == 0 || height == 0 || bgra.size() < static_cast<size_t>(width) * height * 4) {
    return Error("the picture has no pixels");
  }
  const size_t stride = static_cast<size_t>(width) * 3;
  std::vector<guint8> rgb(stride * height);
  const uint8_t* in = bgra.data();
  guint8* out = rgb.data();
  for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i, in += 4, out += 3) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, static_cast<int>(width),
                                               static_cast<int>(height), static_cast<int>(stride), nullptr, nullptr);
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  const gboolean saved =
      gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", &error, "quality", "90", static_cast<char*>(nullptr));
  g_object_unref(pixbuf);
  if (!saved) {
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return Error("could not encode the picture: " + text);
  }
  std::string bytes(buffer, size);
  g_free(buffer);
  set_backdrop(label, std::move(bytes), "image/jpeg");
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
  for (const auto& reply : waiting) reply.resolve(nullptr);
}

void answer_backdrop(App::Impl& impl, const std::string& label, const Responder& reply) {
  Json address;
  {
    std::lock_guard lock(impl.backdrop_mutex);
    auto it = impl.backdrops.find(label);
    if (it != impl.backdrops.end() && it->second.expected) {
      it->second.waiting.push_back(reply);
      return;
    }
    if (it != impl.backdrops.end()) address = address_of(it->second);
  }
  reply.resolve(address);
}

void serve_backdrop(App::Impl* impl, WebKitURISchemeRequest* request, std::string_view path) {
  WindowState* window = impl->find_window(webkit_uri_scheme_request_get_web_view(request));
  std::string serial(path.substr(backdrop_prefix.size()));
  GInputStream* stream = nullptr;
  gint64 length = 0;
  std::string type;
  if (window) {
    std::lock_guard lock(impl->backdrop_mutex);
    auto it = impl->backdrops.find(window->label);
    // The address names the picture; the window asking decides whose picture it can be.
    if (it != impl->backdrops.end() && !it->second.expected && std::to_string(it->second.serial) == serial) {
      auto* copy = new std::string(it->second.bytes);
      GBytes* data = g_bytes_new_with_free_func(
          copy->data(), copy->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, copy);
      stream = g_memory_input_stream_new_from_bytes(data);
      g_bytes_unref(data);
      length = static_cast<gint64>(copy->size());
      type = it->second.mime_type;
    }
  }
  if (!stream) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such picture for this window");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace pv::shell
