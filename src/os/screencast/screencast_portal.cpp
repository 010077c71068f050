#include "os/screencast/screencast_portal.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <atomic>
#include <initializer_list>
#include <optional>
#include <utility>

namespace pv::os::screencast {
namespace {

constexpr const char* portal_bus_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* screencast_interface = "org.freedesktop.portal.ScreenCast";
constexpr const char* request_interface = "org.freedesktop.portal.Request";
constexpr auto call_time = std::chrono::seconds(30);
// Persist until the user revokes it: the user is asked once, not at every take.
constexpr uint32_t persist_until_revoked = 2;

struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

Error gerror_to_error(GError* raw, std::string_view what) {
  ErrorPtr owned(raw);
  return Error(std::string(what) + ": " + (raw ? raw->message : "unknown D-Bus failure"));
}

std::string unique_token(std::string_view kind) {
  static std::atomic<uint64_t> counter{0};
  return "pennyvale_" + std::string(kind) + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

// The part of a request's object path that names the caller: its unique bus name without ':' and with '.' as
// '_'.
std::string sender_path_part(GDBusConnection* connection) {
  std::string name = g_dbus_connection_get_unique_name(connection);
  if (!name.empty() && name[0] == ':') name.erase(0, 1);
  for (char& c : name) {
    if (c == '.') c = '_';
  }
  return name;
}

struct Response {
  bool arrived = false;
  uint32_t code = 2;
  VariantPtr results;
};

void on_response(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                 gpointer user_data) {
  auto* response = static_cast<Response*>(user_data);
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &response->code, &results);
  response->results.reset(results);
  response->arrived = true;
}

// A connection of its own (the portal's signals go to the thread-default context of its user).
Result<GDBusConnection*> connect_session_bus() {
  GError* error = nullptr;
  char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!address) return gerror_to_error(error, "No session bus for the screen-cast portal");
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  if (!connection) return gerror_to_error(error, "Failed to connect to the session bus");
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  return connection;
}

Result<VariantPtr> portal_property(GDBusConnection* connection, const char* name) {
  GError* error = nullptr;
  VariantPtr reply(
      g_dbus_connection_call_sync(connection, portal_bus_name, portal_path, "org.freedesktop.DBus.Properties", "Get",
                                  g_variant_new("(ss)", screencast_interface, name), G_VARIANT_TYPE("(v)"),
                                  G_DBUS_CALL_FLAGS_NONE, static_cast<int>(call_time.count() * 1000), nullptr, &error));
  if (!reply) return gerror_to_error(error, std::string("Failed to read the screen-cast portal's ") + name);
  GVariant* value = nullptr;
  g_variant_get(reply.get(), "(v)", &value);
  return VariantPtr(value);
}

}  // namespace

Result<uint32_t> portal_source_kinds() {
  PV_TRY(GDBusConnection * connection, connect_session_bus());
  auto kinds = portal_property(connection, "AvailableSourceTypes");
  g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
  if (!kinds) return std::move(kinds).error();
  return g_variant_get_uint32(kinds->get());
}

struct PortalSession::State {
  GMainContext* context = nullptr;  // this session's own: the portal's signals are dispatched only here
  GDBusConnection* connection = nullptr;
  std::string session_handle;
  PortalStream stream;
  CursorMode cursor_mode = CursorMode::embedded;
  std::string restore_token;
  int pipewire_fd = -1;

  ~State() {
    if (pipewire_fd >= 0) close(pipewire_fd);
    if (connection && !session_handle.empty()) {
      VariantPtr closed(g_dbus_connection_call_sync(connection, portal_bus_name, session_handle.c_str(),
                                                    "org.freedesktop.portal.Session", "Close", nullptr, nullptr,
                                                    G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
    }
    if (connection) {
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
    if (context) g_main_context_unref(context);
  }

  Result<VariantPtr> property(const char* name) { return portal_property(connection, name); }

  // Calls a method that answers through a Request object and waits for its Response. `options` gets the
  // handle token added; `leading` are the arguments before the options (the session handle and the parent
  // window, where the method has them).
  Result<VariantPtr> request(const char* method, std::initializer_list<GVariant*> leading, GVariantBuilder* options,
                             std::chrono::seconds answer_time) {
    const std::string token = unique_token("request");
    g_variant_builder_add(options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    const std::string expected_path =
        std::string(portal_path) + "/request/" + sender_path_part(connection) + "/" + token;

    Response response;
    // Subscribed before the call: the portal may answer before the call's own reply arrives.
    guint subscription = g_dbus_connection_signal_subscribe(
        connection, portal_bus_name, request_interface, "Response", expected_path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NO_MATCH_RULE, on_response, &response, nullptr);
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE_TUPLE);
    for (GVariant* value : leading) g_variant_builder_add_value(&args, value);
    g_variant_builder_add_value(&args, g_variant_builder_end(options));
    GError* error = nullptr;
    VariantPtr reply(g_dbus_connection_call_sync(
        connection, portal_bus_name, portal_path, screencast_interface, method, g_variant_builder_end(&args),
        G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, static_cast<int>(call_time.count() * 1000), nullptr, &error));
    if (!reply) {
      g_dbus_connection_signal_unsubscribe(connection, subscription);
      return gerror_to_error(error, std::string("The screen-cast portal refused ") + method);
    }
    const char* handle = nullptr;
    g_variant_get(reply.get(), "(&o)", &handle);
    if (expected_path != handle) {
      // A portal older than the handle-token rule names its own path.
      g_dbus_connection_signal_unsubscribe(connection, subscription);
      subscription = g_dbus_connection_signal_subscribe(connection, portal_bus_name, request_interface, "Response",
                                                        handle, nullptr, G_DBUS_SIGNAL_FLAGS_NO_MATCH_RULE, on_response,
                                                        &response, nullptr);
    }
    const gint64 deadline = g_get_monotonic_time() + answer_time.count() * G_USEC_PER_SEC;
    while (!response.arrived && g_get_monotonic_time() < deadline) {
      GSource* tick = g_timeout_source_new(100);
      g_source_set_callback(
          tick, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
      g_source_attach(tick, context);
      g_main_context_iteration(context, TRUE);
      g_source_destroy(tick);
      g_source_unref(tick);
    }
    g_dbus_connection_signal_unsubscribe(connection, subscription);
    if (!response.arrived) return Error(std::string("The screen-cast portal did not answer ") + method + " in time");
    if (response.code == 1) return Error(std::string("The screen-cast request was cancelled (") + method + ")");
    if (response.code != 0) return Error(std::string("The screen-cast portal refused ") + method);
    return std::move(response.results);
  }
};

CursorMode pick_cursor_mode(uint32_t available_modes) {
  if (available_modes & static_cast<uint32_t>(CursorMode::metadata)) return CursorMode::metadata;
  if (available_modes & static_cast<uint32_t>(CursorMode::embedded)) return CursorMode::embedded;
  return CursorMode::hidden;
}

std::string_view cursor_mode_name(CursorMode mode) {
  switch (mode) {
    case CursorMode::metadata:
      return "metadata";
    case CursorMode::embedded:
      return "embedded";
    case CursorMode::hidden:
      return "hidden";
  }
  return "hidden";
}

PortalSession::PortalSession(std::unique_ptr<State> state) : state_(std::move(state)) {}
PortalSession::~PortalSession() = default;

const PortalStream& PortalSession::stream() const { return state_->stream; }
CursorMode PortalSession::cursor_mode() const { return state_->cursor_mode; }
const std::string& PortalSession::restore_token() const { return state_->restore_token; }
int PortalSession::take_pipewire_fd() { return std::exchange(state_->pipewire_fd, -1); }

Result<std::unique_ptr<PortalSession>> PortalSession::open(const PortalRequest& request) {
  auto state = std::make_unique<State>();
  state->context = g_main_context_new();
  // The connection dispatches its signals to the context that is the thread's default while subscribing.
  g_main_context_push_thread_default(state->context);
  struct PopContext {
    GMainContext* context;
    ~PopContext() { g_main_context_pop_thread_default(context); }
  } pop{state->context};

  PV_TRY(state->connection, connect_session_bus());

  PV_TRY(VariantPtr version_value, state->property("version"));
  const uint32_t version = g_variant_get_uint32(version_value.get());
  PV_TRY(VariantPtr source_types, state->property("AvailableSourceTypes"));
  if ((g_variant_get_uint32(source_types.get()) & static_cast<uint32_t>(request.source)) == 0) {
    return Error(request.source == SourceKind::window ? "This desktop's screen-cast portal cannot share a window"
                                                      : "This desktop's screen-cast portal cannot share a monitor");
  }
  uint32_t cursor_modes = static_cast<uint32_t>(CursorMode::embedded);
  if (version >= 2) {
    PV_TRY(VariantPtr modes, state->property("AvailableCursorModes"));
    cursor_modes = g_variant_get_uint32(modes.get());
  }
  state->cursor_mode = pick_cursor_mode(cursor_modes);

  const std::string session_token = unique_token("session");
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(session_token.c_str()));
  auto created = state->request("CreateSession", {}, &options, call_time);
  if (!created) return std::move(created).error().context("Failed to create a screen-cast session");
  const char* session_handle = nullptr;
  if (!g_variant_lookup(created->get(), "session_handle", "&s", &session_handle)) {
    return Error("The screen-cast portal created a session without a handle");
  }
  state->session_handle = session_handle;

  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "types", g_variant_new_uint32(static_cast<uint32_t>(request.source)));
  g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(FALSE));
  if (version >= 2) {
    g_variant_builder_add(&options, "{sv}", "cursor_mode",
                          g_variant_new_uint32(static_cast<uint32_t>(state->cursor_mode)));
  }
  if (version >= 4) {
    g_variant_builder_add(&options, "{sv}", "persist_mode", g_variant_new_uint32(persist_until_revoked));
    if (!request.restore_token.empty()) {
      g_variant_builder_add(&options, "{sv}", "restore_token", g_variant_new_string(request.restore_token.c_str()));
    }
  }
  auto selected =
      state->request("SelectSources", {g_variant_new_object_path(state->session_handle.c_str())}, &options, call_time);
  if (!selected) return std::move(selected).error().context("Failed to choose what to record");

  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  // The parent window is "": the portal's picker is not tied to a window of ours.
  auto started =
      state->request("Start", {g_variant_new_object_path(state->session_handle.c_str()), g_variant_new_string("")},
                     &options, request.answer_time);
  if (!started) return std::move(started).error().context("Failed to start the screen cast");
  const char* token = nullptr;
  if (g_variant_lookup(started->get(), "restore_token", "&s", &token)) state->restore_token = token;
  VariantPtr streams(g_variant_lookup_value(started->get(), "streams", G_VARIANT_TYPE("a(ua{sv})")));
  if (!streams || g_variant_n_children(streams.get()) == 0) return Error("The screen-cast portal granted no stream");
  GVariant* properties = nullptr;
  g_variant_get_child(streams.get(), 0, "(u@a{sv})", &state->stream.node_id, &properties);
  VariantPtr owned_properties(properties);
  int32_t x = 0, y = 0, width = 0, height = 0;
  if (g_variant_lookup(properties, "position", "(ii)", &x, &y)) {
    state->stream.x = x;
    state->stream.y = y;
  }
  if (g_variant_lookup(properties, "size", "(ii)", &width, &height) && width > 0 && height > 0) {
    state->stream.width = static_cast<uint32_t>(width);
    state->stream.height = static_cast<uint32_t>(height);
  }

  GVariantBuilder remote_options;
  g_variant_builder_init(&remote_options, G_VARIANT_TYPE_VARDICT);
  GUnixFDList* fds = nullptr;
  GError* error = nullptr;
  VariantPtr remote(g_dbus_connection_call_with_unix_fd_list_sync(
      state->connection, portal_bus_name, portal_path, screencast_interface, "OpenPipeWireRemote",
      g_variant_new("(oa{sv})", state->session_handle.c_str(), &remote_options), G_VARIANT_TYPE("(h)"),
      G_DBUS_CALL_FLAGS_NONE, static_cast<int>(call_time.count() * 1000), nullptr, &fds, nullptr, &error));
  if (!remote) return gerror_to_error(error, "Failed to open the screen cast's PipeWire remote");
  int32_t fd_index = -1;
  g_variant_get(remote.get(), "(h)", &fd_index);
  state->pipewire_fd = fds ? g_unix_fd_list_get(fds, fd_index, &error) : -1;
  if (fds) g_object_unref(fds);
  if (state->pipewire_fd < 0) return gerror_to_error(error, "The screen-cast portal sent no PipeWire remote");
  return std::unique_ptr<PortalSession>(new PortalSession(std::move(state)));
}

}  // namespace pv::os::screencast
