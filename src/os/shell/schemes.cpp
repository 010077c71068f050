// The webviews' schemes: pages from the embedded assets, the command bridge, and local files (asset://), plus
// the rules that keep every view on our own pages.
#include <libsoup/soup.h>
#include <spdlog/spdlog.h>

#include <fstream>

#include "common/window_labels.h"
#include "os/shell/own_pages.h"

#include "os/fs/fs.h"
#include "os/shell/gtk_app.h"
#include "os/shell/http_range.h"
#include "os/shell/mime.h"
#include "os/shell/services.h"

namespace pv::shell {

namespace {

constexpr std::string_view ipc_prefix = "/__pv_ipc__/";
// An open-ended range of a large file is answered in pieces of this size; the player asks for the rest.
constexpr uint64_t max_open_range = 8ull << 20;

GInputStream* bytes_stream(std::string bytes) {
  auto* copy = new std::string(std::move(bytes));
  GBytes* data = g_bytes_new_with_free_func(
      copy->data(), copy->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, copy);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  g_bytes_unref(data);
  return stream;
}

void finish(WebKitURISchemeRequest* request, guint status, const char* reason, std::string body,
            const std::string& content_type, const std::vector<std::pair<std::string, std::string>>& headers) {
  gint64 length = static_cast<gint64>(body.size());
  GInputStream* stream = bytes_stream(std::move(body));
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* soup = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) soup_message_headers_append(soup, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, soup);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

std::map<std::string, std::string> request_headers(WebKitURISchemeRequest* request) {
  std::map<std::string, std::string> out;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (!headers) return out;
  soup_message_headers_foreach(
      headers,
      [](const char* name, const char* value, gpointer data) {
        std::string key = name;
        for (auto& c : key) c = static_cast<char>(g_ascii_tolower(c));
        (*static_cast<std::map<std::string, std::string>*>(data))[key] = value;
      },
      &out);
  return out;
}

std::string read_body(WebKitURISchemeRequest* request) {
  std::string body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return body;
  char buffer[65536];
  for (;;) {
    gssize got = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
    if (got <= 0) break;
    body.append(buffer, static_cast<size_t>(got));
  }
  g_object_unref(stream);
  return body;
}

bool is_own_page(WebKitWebView* view) {
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  return uri && pv::shell::is_own_page(std::string_view(uri));
}

void serve_ipc(App::Impl* impl, WebKitURISchemeRequest* request, std::string_view path) {
  const std::vector<std::pair<std::string, std::string>> no_store{{"Cache-Control", "no-store"}};
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  WindowState* window = impl->find_window(view);
  // Only our own pages, in our own windows, may call commands.
  if (!window || !is_own_page(view)) {
    return finish(request, 403, "Forbidden", Json("commands may only come from the program's pages").dump(),
                  "application/json", no_store);
  }
  if (std::string_view(webkit_uri_scheme_request_get_http_method(request)) != "POST") {
    return finish(request, 405, "Method Not Allowed", Json("commands are sent with POST").dump(), "application/json",
                  no_store);
  }
  auto command = percent_decode(path.substr(ipc_prefix.size()));
  if (!command)
    return finish(request, 400, "Bad Request", Json(command.error().to_string()).dump(), "application/json", no_store);

  InvokeRequest call;
  call.command = *command;
  call.window_label = window->label;
  call.headers = request_headers(request);
  std::string kind = call.headers.count("x-pv-payload") ? call.headers["x-pv-payload"] : "json";
  call.headers.erase("x-pv-payload");
  std::string body = read_body(request);
  if (kind == "bytes") {
    call.args = nullptr;
    call.body = std::vector<uint8_t>(body.begin(), body.end());
  } else if (body.size() > inline_json_args_bytes) {
    call.args_text = std::move(body);
  } else if (!body.empty()) {
    call.args = Json::parse(body, nullptr, false);
    if (call.args.is_discarded()) {
      return finish(request, 400, "Bad Request", Json(invalid_json_args_text).dump(), "application/json", no_store);
    }
  }
  g_object_ref(request);
  App* app = impl->app;
  call.reply = Responder([app, request](bool ok, std::string text) {
    auto deliver = [request, ok, text = std::move(text)]() mutable {
      finish(request, ok ? 200 : 400, ok ? "OK" : "Bad Request", std::move(text), "application/json",
             {{"Cache-Control", "no-store"}});
      g_object_unref(request);
    };
    if (App::on_main_thread()) {
      deliver();
    } else if (!app->post(std::move(deliver))) {
      // The loop has ended: nobody is left to hear the reply.
    }
  });
  app->dispatch(std::move(call));
}

void serve_page(WebKitURISchemeRequest* request, gpointer data) {
  auto* impl = static_cast<App::Impl*>(data);
  std::string_view path = webkit_uri_scheme_request_get_path(request);
  if (path.starts_with(ipc_prefix)) return serve_ipc(impl, request, path);

  std::string name(path);
  while (!name.empty() && name.front() == '/') name.erase(0, 1);
  if (name.empty()) name = "index.html";
  auto decoded = percent_decode(name);
  std::vector<std::pair<std::string, std::string>> headers{{"Content-Security-Policy", impl->csp()},
                                                           {"Cache-Control", "no-cache"}};
  Result<std::string> bytes = Error("not found");
  if (decoded) {
    const std::string& dev = impl->context.config.dev_asset_dir;
    if (!dev.empty()) {
      AssetScope dev_scope;
      dev_scope.allow_directory(dev, true);
      auto file = dev_scope.resolve((std::filesystem::path(dev) / *decoded).string());
      if (file) bytes = os::read_file(*file);
    } else {
      bytes = impl->context.assets.read(*decoded);
    }
  }
  if (!bytes) return finish(request, 404, "Not Found", "not found", "text/plain", headers);
  finish(request, 200, "OK", std::move(*bytes), std::string(mime_type_for(name)), headers);
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  auto* impl = static_cast<App::Impl*>(data);
  std::vector<std::pair<std::string, std::string>> headers{
      {"Access-Control-Allow-Origin", page_origin},
      {"Access-Control-Expose-Headers", "Content-Range, Accept-Ranges, Content-Length"},
      {"Accept-Ranges", "bytes"},
      {"Cache-Control", "no-store"}};
  std::string method = webkit_uri_scheme_request_get_http_method(request);
  if (method == "OPTIONS") {
    headers.emplace_back("Access-Control-Allow-Methods", "GET, HEAD");
    headers.emplace_back("Access-Control-Allow-Headers", "Range");
    return finish(request, 204, "No Content", "", "text/plain", headers);
  }
  if (method != "GET" && method != "HEAD") return finish(request, 405, "Method Not Allowed", "", "text/plain", headers);
  auto decoded = percent_decode(webkit_uri_scheme_request_get_path(request));
  if (!decoded) return finish(request, 400, "Bad Request", decoded.error().to_string(), "text/plain", headers);
  auto file = impl->scope.resolve(*decoded);
  if (!file) {
    bool missing = file.error().is(ErrorKind::not_found);
    return finish(request, missing ? 404 : 403, missing ? "Not Found" : "Forbidden", file.error().to_string(),
                  "text/plain", headers);
  }
  std::error_code ec;
  uint64_t size = std::filesystem::file_size(*file, ec);
  if (ec) return finish(request, 404, "Not Found", "not found", "text/plain", headers);
  auto all = request_headers(request);
  std::optional<std::string_view> range;
  if (all.count("range")) range = all["range"];
  RangeDecision decision = decide_range(range, size, max_open_range);
  std::string type(mime_type_for(file->filename().string()));
  if (decision.outcome == RangeOutcome::unsatisfiable) {
    headers.emplace_back("Content-Range", decision.content_range(size));
    return finish(request, 416, "Range Not Satisfiable", "", type, headers);
  }
  if (decision.outcome == RangeOutcome::whole && size > max_open_range && method == "GET") {
    // A whole large file is streamed from the disk rather than held in memory.
    GFile* gfile = g_file_new_for_path(file->c_str());
    GFileInputStream* stream = g_file_read(gfile, nullptr, nullptr);
    g_object_unref(gfile);
    if (!stream) return finish(request, 404, "Not Found", "not found", "text/plain", headers);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(G_INPUT_STREAM(stream), static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    SoupMessageHeaders* soup = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : headers) soup_message_headers_append(soup, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, soup);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    return;
  }
  std::string bytes;
  if (method != "HEAD") {
    std::ifstream in(*file, std::ios::binary);
    bytes.resize(decision.range.length);
    in.seekg(static_cast<std::streamoff>(decision.range.start));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!in) return finish(request, 500, "Internal Server Error", "could not read the file", "text/plain", headers);
  }
  if (decision.outcome == RangeOutcome::partial) {
    headers.emplace_back("Content-Range", decision.content_range(size));
    return finish(request, 206, "Partial Content", std::move(bytes), type, headers);
  }
  finish(request, 200, "OK", std::move(bytes), type, headers);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  std::string uri = webkit_uri_request_get_uri(request);
  bool own = uri.starts_with(std::string(page_origin) + "/") || uri == "about:blank";
  if (own && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;  // let it load
  // Any other origin never loads in our views; a link the user clicked opens in the system browser.
  bool clicked = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                 type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  if (clicked && (uri.starts_with("https://") || uri.starts_with("http://") || uri.starts_with("mailto:"))) {
    (void)open_with_system(uri);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }  // no new windows

gboolean on_permission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  // The camera window records the camera; the pages read and write the clipboard. Only our own pages.
  if (is_own_page(view) &&
      (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) || WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request) ||
       WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request))) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer data) {
  auto* impl = static_cast<App::Impl*>(data);
  WindowState* main = impl->find_window(window_labels::main);
  if (!main && !impl->windows.empty()) main = impl->windows.begin()->second.get();
  return main ? main->view : nullptr;
}

// A page whose web process died (a crash, or the system's memory running out) would stay blank, with no way to
// stop a take from the bar or to save in the editor; it is loaded again, and the pages ask the program for
// their state on load. A page that dies again soon after such a load is left blank rather than loaded in a loop.
// A view closed by the program itself is left alone.
constexpr gint64 reload_again_after_us = 10'000'000;
constexpr const char* reloaded_at_key = "pv-reloaded-at";

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  const char* uri = webkit_web_view_get_uri(view);
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "out of memory" : "crashed";
  const gint64 now = g_get_monotonic_time();
  auto* reloaded_at = static_cast<gint64*>(g_object_get_data(G_OBJECT(view), reloaded_at_key));
  if (reloaded_at && now - *reloaded_at < reload_again_after_us) {
    spdlog::error("the web process of {} ended again ({}) right after it was loaded again; it stays blank",
                  uri ? uri : "a page", why);
    return;
  }
  spdlog::warn("the web process of {} ended ({}); the page is loaded again", uri ? uri : "a page", why);
  auto* at = g_new(gint64, 1);
  *at = now;
  g_object_set_data_full(G_OBJECT(view), reloaded_at_key, at, g_free);
  webkit_web_view_reload(view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* impl = static_cast<App::Impl*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, impl->context.config.product_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), impl);
}

}  // namespace

void connect_view_policies(App::Impl*, WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
}

void App::Impl::register_schemes() {
  if (context.config.ephemeral) {
    web_context = webkit_web_context_new_ephemeral();
  } else {
    // Local storage and caches live in the application's own folder.
    std::string data = (os::app_data_dir() / "webview").string();
    std::string cache = (os::app_data_dir() / "webview-cache").string();
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                        "base-cache-directory", cache.c_str(), nullptr);
    web_context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
  }
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  for (const char* scheme : {page_scheme, asset_scheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  webkit_web_context_register_uri_scheme(web_context, page_scheme, serve_page, this, nullptr);
  webkit_web_context_register_uri_scheme(web_context, asset_scheme, serve_asset, this, nullptr);
  if (context.config.automation) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), this);
  }
}

}  // namespace pv::shell
