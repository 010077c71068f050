// The shell's own plug-in commands, called by the bridge script: the calling window's operations, events from
// one webview to all, the folder picker, the videos folder and the opener.
#include "os/fs/fs.h"
#include "os/shell/gtk_app.h"
#include "os/shell/services.h"

namespace pv::shell {

namespace {

void settle(const Responder& reply, const Status& status) {
  if (status) {
    reply.resolve(nullptr);
  } else {
    reply.reject(Json(status.error().to_string()));
  }
}

template <class T>
void settle(const Responder& reply, const Result<T>& result, const std::function<Json(const T&)>& form) {
  if (result) {
    reply.resolve(form(*result));
  } else {
    reply.reject(Json(result.error().to_string()));
  }
}

double number(const Json& args, const char* key) {
  auto it = args.is_object() ? args.find(key) : args.end();
  return it != args.end() && it->is_number() ? it->get<double>() : 0.0;
}

bool flag(const Json& args, const char* key) {
  auto it = args.is_object() ? args.find(key) : args.end();
  return it != args.end() && it->is_boolean() && it->get<bool>();
}

std::string text(const Json& args, const char* key) {
  auto it = args.is_object() ? args.find(key) : args.end();
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Json monitor_json(const Monitor& m) {
  return Json{{"name", m.name},
              {"position", {{"x", m.x}, {"y", m.y}}},
              {"size", {{"width", m.width}, {"height", m.height}}},
              {"scaleFactor", m.scale_factor}};
}

void window_op(App& app, const InvokeRequest& call, const std::string& op) {
  const Json& a = call.args;
  Window w(&app, call.window_label);
  const Responder& r = call.reply;
  if (op == "show") return settle(r, w.show());
  if (op == "hide") return settle(r, w.hide());
  if (op == "close" || op == "destroy") return settle(r, w.close());
  if (op == "focus" || op == "set_focus") return settle(r, w.focus());
  if (op == "minimize") return settle(r, w.minimize());
  if (op == "unminimize") return settle(r, w.unminimize());
  if (op == "maximize") return settle(r, w.maximize());
  if (op == "unmaximize") return settle(r, w.unmaximize());
  if (op == "toggle_maximize") return settle(r, w.toggle_maximize());
  if (op == "center") return settle(r, w.center());
  if (op == "start_moving" || op == "start_dragging") return settle(r, w.start_moving());
  if (op == "set_size") return settle(r, w.set_size(number(a, "width"), number(a, "height")));
  if (op == "set_position") return settle(r, w.set_position(number(a, "x"), number(a, "y")));
  if (op == "set_always_on_top") return settle(r, w.set_always_on_top(flag(a, "value")));
  if (op == "set_resizable") return settle(r, w.set_resizable(flag(a, "value")));
  if (op == "set_decorations") return settle(r, w.set_decorations(flag(a, "value")));
  if (op == "set_title") return settle(r, w.set_title(text(a, "title")));
  if (op == "intercept_close") {
    bool on = flag(a, "value");
    std::string label = call.window_label;
    return settle(r, app.run_on_main([&app, label, on] {
      if (WindowState* s = app.impl().find_window(label)) s->close_guard = on;
    }));
  }
  if (op == "backdrop") return answer_backdrop(app.impl(), call.window_label, r);
  if (op == "is_visible") return settle<bool>(r, w.is_visible(), [](const bool& v) { return Json(v); });
  if (op == "is_maximized") return settle<bool>(r, w.is_maximized(), [](const bool& v) { return Json(v); });
  if (op == "scale_factor") return settle<double>(r, w.scale_factor(), [](const double& v) { return Json(v); });
  if (op == "outer_position") {
    return settle<Point>(r, w.outer_position(), [](const Point& p) { return Json{{"x", p.x}, {"y", p.y}}; });
  }
  if (op == "inner_size") {
    return settle<Extent>(r, w.inner_size(), [](const Extent& e) {
      return Json{{"width", e.width}, {"height", e.height}};
    });
  }
  if (op == "current_monitor") {
    return settle<std::optional<Monitor>>(
        r, w.current_monitor(), [](const std::optional<Monitor>& m) { return m ? monitor_json(*m) : Json(nullptr); });
  }
  r.reject(Json("plugin window has no command " + op));
}

}  // namespace

void handle_builtin_plugin(App& app, InvokeRequest&& call, const std::string& plugin, const std::string& op) {
  const Responder& reply = call.reply;
  if (call.has_raw_body()) {
    reply.reject(Json("plugin commands take JSON arguments"));
    return;
  }
  if (plugin == "window") return window_op(app, call, op);
  if (plugin == "event" && op == "emit") {
    std::string name = text(call.args, "event");
    if (name.empty()) return (void)reply.reject(Json("an event needs a name"));
    Json payload = call.args.contains("payload") ? call.args["payload"] : Json(nullptr);
    return settle(reply, app.emit(name, payload));
  }
  if (plugin == "dialog" && op == "open") {
    FolderPickerOptions options;
    options.title = text(call.args, "title");
    std::string start = text(call.args, "defaultPath");
    if (!start.empty()) options.default_path = start;
    if (!flag(call.args, "directory")) return (void)reply.reject(Json("only folders can be chosen here"));
    Responder r = reply;
    return pick_folder(app, call.window_label, options,
                       [r](std::optional<std::string> folder) { r.resolve(folder ? Json(*folder) : Json(nullptr)); });
  }
  if (plugin == "path" && op == "videos_dir") {
    // The default export folder: a fresh account may not have it yet, and an export into it must not fail.
    const std::filesystem::path videos = os::videos_dir();
    std::error_code error;
    std::filesystem::create_directories(videos, error);
    if (error)
      return (void)reply.reject(Json("Cannot create the videos folder " + videos.string() + ": " + error.message()));
    return (void)reply.resolve(Json(videos.string()));
  }
  if (plugin == "opener" && (op == "open_url" || op == "open_path")) {
    std::string target = text(call.args, op == "open_url" ? "url" : "path");
    if (op == "open_url" &&
        !(target.starts_with("https://") || target.starts_with("http://") || target.starts_with("mailto:"))) {
      return (void)reply.reject(Json("only web and mail links can be opened"));
    }
    return settle(reply, open_with_system(target));
  }
  reply.reject(Json("plugin " + plugin + " has no command " + op));
}

}  // namespace pv::shell
