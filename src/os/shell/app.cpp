#include <glib-unix.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <future>

#include "common/guarded.h"
#include "os/shell/gtk_app.h"

namespace pv::shell {

namespace {
std::atomic<std::thread::id> main_thread_id{};

gboolean drain_posted(gpointer data) {
  auto* impl = static_cast<App::Impl*>(data);
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(impl->post_mutex);
      if (impl->posted.empty()) {
        impl->drain_scheduled = false;
        return G_SOURCE_REMOVE;
      }
      fn = std::move(impl->posted.front());
      impl->posted.pop_front();
    }
    // A job that throws is logged and dropped; the loop and the jobs after it go on.
    (void)run_guarded("Main-thread task", [&] {
      fn();
      return ok();
    });
  }
}
}  // namespace

App::App() : impl_(std::make_unique<Impl>()) { impl_->app = this; }

App::~App() {
  impl_->media.reset();
  if (impl_->web_context) g_object_unref(impl_->web_context);
}

void App::manage_erased(std::type_index type, std::shared_ptr<void> value) {
  std::lock_guard lock(impl_->state_mutex);
  for (auto& [t, v] : impl_->managed) {
    if (t == type) return;  // the first value of a type stays, as commands may already hold it
  }
  impl_->managed.emplace_back(type, std::move(value));
}

std::shared_ptr<void> App::state_erased(std::type_index type) const {
  std::lock_guard lock(impl_->state_mutex);
  for (auto& [t, v] : impl_->managed) {
    if (t == type) return v;
  }
  return nullptr;
}

std::vector<std::type_index> App::managed_types() const {
  std::lock_guard lock(impl_->state_mutex);
  std::vector<std::type_index> out;
  for (auto& [t, v] : impl_->managed) out.push_back(t);
  return out;
}

void App::add_plugin(Plugin plugin) { impl_->plugins.push_back(std::move(plugin)); }
std::vector<std::string> App::plugin_names() const {
  std::vector<std::string> out;
  for (auto& p : impl_->plugins) out.push_back(p.name);
  return out;
}
void App::set_invoke_handler(InvokeHandler handler) { impl_->invoke_handler = std::move(handler); }
void App::add_window_event_listener(WindowEventListener listener) { impl_->listeners.push_back(std::move(listener)); }
void App::set_setup(SetupHook hook) { impl_->setup = std::move(hook); }
void App::set_event_tap(EventTap tap) { impl_->tap = std::move(tap); }
int App::exit_code() const { return impl_->exit_code; }
AssetScope& App::asset_scope() { return impl_->scope; }
const AppConfig& App::config() const { return impl_->context.config; }
std::string App::media_base_url() const { return impl_->media ? impl_->media->base_url() : std::string(); }

bool App::on_main_thread() { return std::this_thread::get_id() == main_thread_id.load(); }

Status App::post(std::function<void()> fn) {
  std::lock_guard lock(impl_->post_mutex);
  if (impl_->loop_ended) return Error("the application's event loop has ended");
  impl_->posted.push_back(std::move(fn));
  if (!impl_->drain_scheduled) {
    impl_->drain_scheduled = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, drain_posted, impl_.get(), nullptr);
  }
  return ok();
}

Status App::run_on_main(const std::function<void()>& fn) {
  auto guarded = [fn] {
    return run_guarded("Main-thread task", [&] {
      fn();
      return ok();
    });
  };
  if (on_main_thread()) return guarded();
  {
    std::lock_guard lock(impl_->post_mutex);
    if (!impl_->started) return Error("the application is not running");
  }
  auto done = std::make_shared<std::promise<Status>>();
  auto future = done->get_future();
  PV_TRY_STATUS(post([guarded, done] { done->set_value(guarded()); }));
  try {
    return future.get();
  } catch (const std::future_error&) {  // the loop ended with the job still queued
    return Error("the application's event loop has ended");
  }
}

void App::exit(int code) {
  auto quit = [this, code] {
    impl_->exit_code = code;
    if (impl_->loop) g_main_loop_quit(impl_->loop);
  };
  if (!post(quit)) std::_Exit(code);  // the loop is gone: nothing is left to end but the process
}

Status App::emit(const std::string& name, const Json& payload) {
  return emit_text(name, payload.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Status App::emit_text(const std::string& name, std::string text) {
  std::lock_guard lock(impl_->emit_mutex);
  if (impl_->tap) impl_->tap(name, text);
  return post([impl = impl_.get(), name, text] { impl->deliver_event_to_views(name, text); });
}

void App::Impl::deliver_event_to_views(const std::string& name, const std::string& payload_json) {
  std::string script =
      "window.__PENNYVALE__&&window.__PENNYVALE__.__event(" + Json(name).dump() + "," + payload_json + ");";
  for (auto& [label, state] : windows) {
    if (state->destroyed || !state->view) continue;
    webkit_web_view_evaluate_javascript(state->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

std::optional<Window> App::window(const std::string& label) {
  std::lock_guard lock(impl_->labels_mutex);
  for (auto& l : impl_->labels) {
    if (l == label) return Window(this, label);
  }
  return std::nullopt;
}

std::vector<std::string> App::window_labels() {
  std::lock_guard lock(impl_->labels_mutex);
  return impl_->labels;
}

void App::Impl::publish_labels() {
  std::lock_guard lock(labels_mutex);
  labels.clear();
  for (auto& [label, state] : windows) {
    if (!state->destroyed) labels.push_back(label);
  }
}

WindowState* App::Impl::find_window(const std::string& label) {
  auto it = windows.find(label);
  return it == windows.end() || it->second->destroyed ? nullptr : it->second.get();
}

WindowState* App::Impl::find_window(WebKitWebView* view) {
  for (auto& [label, state] : windows) {
    if (state->view == view && !state->destroyed) return state.get();
  }
  return nullptr;
}

void App::Impl::notify(WindowState& state, WindowEventKind kind) {
  Window handle(app, state.label);
  WindowEvent event{kind};
  for (auto& listener : listeners) listener(handle, event);
}

std::string App::Impl::csp() const {
  std::string policy = context.config.content_security_policy;
  std::string origin = media ? media->origin() : std::string();
  for (size_t at = policy.find("{media}"); at != std::string::npos; at = policy.find("{media}")) {
    policy.replace(at, 7, origin);
  }
  return policy;
}

void App::dispatch(InvokeRequest&& request) {
  Responder reply = request.reply;
  std::string name = request.command;
  if (name.starts_with("plugin:")) {
    // The shell's own operations take small arguments; a large body is read here, as before.
    if (!read_pending_args(request)) return (void)reply.reject(Json(invalid_json_args_text));
    auto bar = name.find('|');
    std::string plugin = name.substr(7, bar == std::string::npos ? std::string::npos : bar - 7);
    std::string op = bar == std::string::npos ? std::string() : name.substr(bar + 1);
    bool registered = false;
    for (auto& p : impl_->plugins) {
      if (p.name != plugin) continue;
      if (p.handle) return p.handle(std::move(request), op);
      registered = true;
    }
    // A plugin added without a handler of its own (the folder dialog, the opener) is served by the shell's.
    static const char* builtin[] = {"window", "event", "dialog", "path", "opener"};
    for (const char* b : builtin) {
      if (plugin == b) return handle_builtin_plugin(*this, std::move(request), plugin, op);
    }
    reply.reject(Json(registered ? "plugin " + plugin + " has no command " + op : "plugin " + plugin + " not found"));
    return;
  }
  if (!impl_->invoke_handler || !impl_->invoke_handler(std::move(request))) {
    reply.reject(Json("Command " + name + " not found"));
  }
}

void App::set_termination_handler(std::function<void(int signal)> handler) {
  impl_->on_termination = std::move(handler);
}

namespace {

struct TerminationSignal {
  App::Impl* impl;
  int signal;
};

// A GLib signal source: the signal handler only wakes the loop, and this runs on the main thread.
gboolean on_termination_signal(gpointer data) {
  auto* source = static_cast<TerminationSignal*>(data);
  App::Impl& impl = *source->impl;
  if (++impl.termination_signals > 1) std::_Exit(128 + source->signal);
  if (impl.on_termination) {
    (void)run_guarded("Termination signal", [&] {
      impl.on_termination(source->signal);
      return ok();
    });
  } else {
    impl.app->exit(0);
  }
  return G_SOURCE_CONTINUE;
}

void watch_termination_signals(App::Impl& impl) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add_full(G_PRIORITY_HIGH, signal, on_termination_signal, new TerminationSignal{&impl, signal},
                           [](gpointer data) { delete static_cast<TerminationSignal*>(data); });
  }
}

}  // namespace

Status App::run(Context context) {
  main_thread_id = std::this_thread::get_id();
  {
    std::lock_guard lock(impl_->post_mutex);
    impl_->started = true;
  }
  // The identifier names the windows to the desktop (WM_CLASS, both parts), so its menu entry and icon, which
  // carry the same name, belong to them.
  // GTK's start-up sets the class from the name, capitalised, so the class is set again after it.
  if (!context.config.identifier.empty()) g_set_prgname(context.config.identifier.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return Error("failed to initialize GTK: cannot open the display");
  if (!context.config.identifier.empty()) {
    gdk_set_program_class(context.config.identifier.c_str());
    gtk_window_set_default_icon_name(context.config.identifier.c_str());
  }
  impl_->context = std::move(context);
  extern void offer_webview_media_plugins();
  offer_webview_media_plugins();  // before the first web process starts
  for (const auto& pattern : impl_->context.config.asset_scope) impl_->scope.allow_pattern(pattern);
  auto media = MediaServer::start(impl_->scope);
  if (!media) return std::move(media).error();
  impl_->media = std::move(*media);
  impl_->register_schemes();
  impl_->loop = g_main_loop_new(nullptr, FALSE);
  watch_termination_signals(*impl_);

  for (const auto& config : impl_->context.config.windows) {
    auto built = impl_->build_window(config);
    if (!built) return std::move(built).error().context("failed to create window " + config.label);
  }
  if (impl_->setup) {
    Status status = impl_->setup(*this);
    if (!status) return status.error().context("error encountered during setup hook");
  }
  g_main_loop_run(impl_->loop);
  {
    std::lock_guard lock(impl_->post_mutex);
    impl_->loop_ended = true;
    impl_->posted.clear();
  }
  for (auto& [label, state] : impl_->windows) {
    if (!state->destroyed && state->window) gtk_widget_destroy(state->window);
  }
  impl_->windows.clear();
  impl_->publish_labels();
  g_main_loop_unref(impl_->loop);
  impl_->loop = nullptr;
  return ok();
}

}  // namespace pv::shell

// Under LeakSanitizer (the PV_SANITIZE build) the process end reports what fontconfig, JavaScriptCore and GLib
// keep in process-wide caches once GTK and WebKit have started. Those are the libraries' own, not ours, so the
// check skips allocations made inside them. It lives here, beside the GTK start, so that every program that
// starts GTK links it; the sanitizer runtime looks it up by name and other builds never call it.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libjavascriptcoregtk-4.1.so\n"
         "leak:libglib-2.0.so\n";
}
