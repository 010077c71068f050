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

void App::set_backdrop(const std::string& label, std::string bytes, std::string mime_type) {
  std::lock_guard lock(impl_->backdrop_mutex);
  impl_->backdrops[label] = {std::move(bytes), std::move(mime_type), ++impl_->backdrop_serial};
}

Json backdrop_address(App::Impl& impl, const std::string& label) {
  std::lock_guard lock(impl.backdrop_mutex);
  auto it = impl.backdrops.find(label);
  if (it == impl.backdrops.end()) return nullptr;
  return std::string(page_origin) + std::string(backdrop_prefix) + std::to_string(it->second.serial);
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
    if (it != impl->backdrops.end() && std::to_string(it->second.serial) == serial) {
      auto* copy = new std::string(it->second.bytes);
      GBytes* data = g_bytes_new_with_free_func(copy->data(), copy->size(),
                                                [](gpointer p) { delete static_cast<std::string*>(p); }, copy);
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
