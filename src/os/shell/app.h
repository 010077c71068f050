#pragma once
// The webview application shell: the application object, its managed state, plug-ins, windows, the command
// bridge and events. Backed by GTK 3 and WebKitGTK; nothing of them shows through this header.
//
// Threads: construct, configure (manage, add_plugin, set_*) and run() on the main thread. After run() has
// started, post/emit/window/create_window/state/exit may be called from any thread. The setup hook, window
// event listeners and the invoke handler run on the main thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "os/shell/asset_scope.h"
#include "os/shell/assets.h"
#include "os/shell/invoke.h"
#include "os/shell/window.h"

namespace pv::shell {

using Json = nlohmann::json;

// The page scheme: pages are pv://localhost/index.html; commands go to pv://localhost/__pv_ipc__/NAME.
inline constexpr const char* page_scheme = "pv";
inline constexpr const char* page_origin = "pv://localhost";
// The asset scheme: asset://localhost/<percent-encoded absolute path>.
inline constexpr const char* asset_scheme = "asset";
inline constexpr const char* asset_origin = "asset://localhost";

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  // The content security policy of every page; "{media}" is replaced by the media server's origin.
  std::string content_security_policy;
  std::vector<WindowConfig> windows;     // created, in order, before the setup hook runs
  std::vector<std::string> asset_scope;  // patterns: "/dir/**" or "/dir/*"
  // Keep no website data on disk (tests): local storage lives only as long as the process.
  bool ephemeral = false;
  // Let WebKitWebDriver drive the windows (test runs only).
  bool automation = false;
  // Allow the webviews' mock camera and microphone (tests).
  bool mock_capture_devices = false;
  // Ends the main loop when the last window has closed (the program); a test driver keeps running.
  bool exit_when_last_window_closes = true;
  // Serve files from this folder instead of the embedded table (development); empty = embedded.
  std::string dev_asset_dir;
};

struct Context {
  AppConfig config;
  AssetTable assets;
};

// A plug-in: a name (its commands are "plugin:NAME|OP") and an optional handler for them. A plug-in without a
// handler is a slot whose commands the shell refuses.
struct Plugin {
  std::string name;
  std::function<void(InvokeRequest&& request, const std::string& operation)> handle;
};

// The command handler: returns false when the name is no command, and the shell then rejects the call with
// "Command {} not found". A handler that returns true owns the reply.
using InvokeHandler = std::function<bool(InvokeRequest&&)>;
using WindowEventListener = std::function<void(Window& window, const WindowEvent& event)>;
using SetupHook = std::function<Status(App& app)>;
// Sees every event emitted to the webviews, in emission order, on the emitting thread.
using EventTap = std::function<void(const std::string& name, const std::string& payload_json)>;

class App {
public:
  App();
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Managed state: one value per type, reachable for the whole life of the application.
  template <class T>
  void manage(std::shared_ptr<T> value) {
    manage_erased(std::type_index(typeid(T)), std::static_pointer_cast<void>(std::move(value)));
  }
  template <class T>
  [[nodiscard]] std::shared_ptr<T> state() const {
    return std::static_pointer_cast<T>(state_erased(std::type_index(typeid(T))));
  }
  [[nodiscard]] std::vector<std::type_index> managed_types() const;  // in registration order

  void add_plugin(Plugin plugin);
  [[nodiscard]] std::vector<std::string> plugin_names() const;  // in registration order
  // The handler of every call that is no plugin operation; it reads a pending args_text (read_pending_args).
  void set_invoke_handler(InvokeHandler handler);
  void add_window_event_listener(WindowEventListener listener);
  void set_setup(SetupHook hook);
  void set_event_tap(EventTap tap);
  // Called on the main thread at the first SIGTERM, SIGINT or SIGHUP once run() has begun; without a handler
  // the first one ends the loop like exit(0). A second such signal ends the process at once (128 + signal).
  void set_termination_handler(std::function<void(int signal)> handler);

  // Builds the configured windows, runs the setup hook, then the main loop until exit(). Fails with
  // "error encountered during setup hook: {text}" when the hook fails, or when the display cannot be opened.
  Status run(Context context);
  // The exit code passed to exit(), once run() has returned.
  [[nodiscard]] int exit_code() const;
  // Ends the main loop (posted); run() returns afterwards.
  void exit(int code);

  // Runs fn on the main thread (FIFO); fails once the main loop has ended.
  Status post(std::function<void()> fn);
  // Runs fn on the main thread and waits for it (at once when called on the main thread).
  Status run_on_main(const std::function<void()>& fn);
  [[nodiscard]] static bool on_main_thread();

  // Emits an event to every webview (and the tap). The payload is written compactly (object keys then come in
  // byte order).
  Status emit(const std::string& name, const Json& payload);
  // The same with the payload already written as compact JSON text, for payloads whose keys keep the order
  // of their record.
  Status emit_text(const std::string& name, std::string payload_json);

  [[nodiscard]] std::optional<Window> window(const std::string& label);
  [[nodiscard]] std::vector<std::string> window_labels();
  Result<Window> create_window(const WindowConfig& config);
  [[nodiscard]] Result<std::vector<Monitor>> monitors();
  [[nodiscard]] Result<std::optional<Monitor>> primary_monitor();
  // Whether a compositing manager shows transparent windows over the desktop.
  [[nodiscard]] Result<bool> composited();

  // A still picture under one transparent window's page (an overlay's picture of the screen where nothing
  // composites), from BGRA pixels (rows of width * 4 bytes, the fourth byte ignored), kept in memory until the
  // window closes. The window draws it itself beneath the page, so it is on screen from the window's first
  // frame on, before the page has loaded. The page's bridge call "plugin:window|backdrop" answers whether
  // there is one.
  Status set_backdrop_pixels(const std::string& label, uint32_t width, uint32_t height,
                             const std::vector<uint8_t>& bgra);
  // The picture a window was created to wait for (WindowConfig::picture_coming) will not come: a waiting page
  // is told it has none.
  void give_up_backdrop(const std::string& label);

  // Hands a call to the invoke handler (or a plug-in), as if a webview of the given window had sent it.
  void dispatch(InvokeRequest&& request);

  [[nodiscard]] AssetScope& asset_scope();
  // "http://127.0.0.1:PORT/TOKEN" of the media server (empty before run()).
  [[nodiscard]] std::string media_base_url() const;
  [[nodiscard]] const AppConfig& config() const;

  struct Impl;  // the GTK side; public only for the shell's own source files
  Impl& impl() { return *impl_; }

private:
  void manage_erased(std::type_index type, std::shared_ptr<void> value);
  [[nodiscard]] std::shared_ptr<void> state_erased(std::type_index type) const;

  std::unique_ptr<Impl> impl_;
};

}  // namespace pv::shell
