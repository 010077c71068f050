#include "os/shell/file_manager.h"

#include <gio/gio.h>

#include <system_error>
#include <thread>

namespace pv::shell {

namespace {
// A file manager answers ShowItems at once; one that does not is given up on and the folder opened instead.
constexpr int show_items_timeout_ms = 5000;

bool call_show_items(const std::string& uri) {
  GError* error = nullptr;
  // A private connection each time: the bus address is read fresh, and nothing is shared with other users
  // of the process's default session connection.
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!address) {
    g_clear_error(&error);
    return false;
  }
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri.c_str());
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems",
      g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, show_items_timeout_ms, nullptr, &error);
  const bool shown = reply != nullptr;
  if (reply) g_variant_unref(reply);
  g_clear_error(&error);
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return shown;
}

}  // namespace

std::string file_uri(const std::filesystem::path& absolute_path) {
  gchar* uri = g_filename_to_uri(absolute_path.c_str(), nullptr, nullptr);
  if (!uri) return "file://" + absolute_path.string();
  std::string out(uri);
  g_free(uri);
  // GLib leaves sub-delimiters such as ' as they are; encode them too, so the URI is safe as plain data anywhere.
  std::string encoded;
  for (char c : out) {
    if (c == '\'' || c == '(' || c == ')' || c == '!' || c == '*') {
      static const char hex[] = "0123456789ABCDEF";
      encoded += '%';
      encoded += hex[static_cast<unsigned char>(c) >> 4];
      encoded += hex[static_cast<unsigned char>(c) & 15];
    } else {
      encoded += c;
    }
  }
  return encoded;
}

Status show_in_file_manager(const std::string& uri, std::function<void(bool shown)> done) {
  try {
    std::thread([uri, done = std::move(done)] { done(call_show_items(uri)); }).detach();
  } catch (const std::system_error& e) {
    return Error(e.what());
  }
  return ok();
}

}  // namespace pv::shell
