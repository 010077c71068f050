// The script every page gets before its own scripts run: window.__PENNYVALE__, the page's way into the shell.
#include <nlohmann/json.hpp>

#include "os/shell/gtk_app.h"

namespace pv::shell {

namespace {

// Commands go to the page's own origin, so no cross-origin rules apply. Raw bodies are sent as an
// ArrayBuffer: WebKit's UI process does not cope with a Blob body on a custom scheme.
constexpr const char* bridge_body = R"JS(
(function () {
  if (window.__PENNYVALE__) return;
  var label = __LABEL__;
  var mediaBase = __MEDIA__;
  var listeners = new Map();
  var nextId = 1;
  var closeHandlers = [];
  var mediaExtensions = /\.(mp4|m4v|webm|mov|mkv|m4a|mp3|wav|ogg|oga|aac|flac)$/i;

  function toBytes(value) {
    if (value instanceof ArrayBuffer) return value;
    if (ArrayBuffer.isView(value)) return value.buffer.slice(value.byteOffset, value.byteOffset + value.byteLength);
    return null;
  }

  // invoke(cmd, args?, raw?): raw = {body: ArrayBuffer | typed array, headers: {name: text}} sends the bytes
  // themselves instead of the JSON arguments (camera chunks).
  async function invoke(cmd, args, raw) {
    var headers = {};
    var extra = (raw && raw.headers) || {};
    Object.keys(extra).forEach(function (k) { headers[k] = String(extra[k]); });
    var body;
    var bytes = raw && raw.body !== undefined ? toBytes(raw.body) : toBytes(args);
    if (bytes !== null) {
      headers['x-pv-payload'] = 'bytes';
      body = bytes;
    } else {
      headers['x-pv-payload'] = 'json';
      headers['content-type'] = 'application/json';
      body = JSON.stringify(args === undefined ? {} : args);
    }
    var response = await fetch('pv://localhost/__pv_ipc__/' + encodeURIComponent(cmd),
                               { method: 'POST', headers: headers, body: body, cache: 'no-store' });
    var text = await response.text();
    var value = text.length ? JSON.parse(text) : null;
    if (response.ok) return value;
    throw value;
  }

  function listen(event, handler) {
    var id = nextId++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    return Promise.resolve(function unlisten() {
      var set = listeners.get(event);
      if (set) set.delete(id);
    });
  }

  function dispatchEvent(event, payload) {
    var set = listeners.get(event);
    if (!set) return;
    Array.from(set.values()).forEach(function (handler) {
      try { handler({ event: event, payload: payload }); } catch (e) { console.error(e); }
    });
  }

  function encodePath(path) {
    return path.split('/').map(encodeURIComponent).join('/');
  }

  function win(op, args) { return invoke('plugin:window|' + op, args || {}); }

  var currentWindow = {
    label: label,
    startDragging: function () { return win('start_dragging'); },
    setSize: function (w, h) {
      if (typeof w === 'object' && w !== null) { h = w.height; w = w.width; }
      return win('set_size', { width: w, height: h });
    },
    setPosition: function (x, y) {
      if (typeof x === 'object' && x !== null) { y = x.y; x = x.x; }
      return win('set_position', { x: x, y: y });
    },
    setAlwaysOnTop: function (on) { return win('set_always_on_top', { value: !!on }); },
    setResizable: function (on) { return win('set_resizable', { value: !!on }); },
    setDecorations: function (on) { return win('set_decorations', { value: !!on }); },
    setTitle: function (title) { return win('set_title', { title: String(title) }); },
    center: function () { return win('center'); },
    show: function () { return win('show'); },
    hide: function () { return win('hide'); },
    setFocus: function () { return win('set_focus'); },
    close: function () { return win('close'); },
    destroy: function () { return win('destroy'); },
    minimize: function () { return win('minimize'); },
    maximize: function () { return win('maximize'); },
    unmaximize: function () { return win('unmaximize'); },
    toggleMaximize: function () { return win('toggle_maximize'); },
    isVisible: function () { return win('is_visible'); },
    isMaximized: function () { return win('is_maximized'); },
    outerPosition: function () { return win('outer_position'); },
    innerSize: function () { return win('inner_size'); },
    scaleFactor: function () { return win('scale_factor'); },
    currentMonitor: function () { return win('current_monitor'); },
    // The handlers may call event.preventDefault(); otherwise the window closes after them.
    onCloseRequested: function (handler) {
      closeHandlers.push(handler);
      if (closeHandlers.length === 1) win('intercept_close', { value: true });
      return Promise.resolve(function () {
        closeHandlers = closeHandlers.filter(function (h) { return h !== handler; });
        if (closeHandlers.length === 0) win('intercept_close', { value: false });
      });
    }
  };

  listen('window-close-requested', async function () {
    if (closeHandlers.length === 0) return;
    var prevented = false;
    var event = { preventDefault: function () { prevented = true; } };
    for (var i = 0; i < closeHandlers.length; i++) {
      try { await closeHandlers[i](event); } catch (e) { console.error(e); }
    }
    if (!prevented) await win('destroy');
  });

  window.__PENNYVALE__ = Object.freeze({
    label: label,
    invoke: invoke,
    listen: listen,
    emit: function (event, payload) {
      return invoke('plugin:event|emit', { event: event, payload: payload === undefined ? null : payload });
    },
    currentWindow: currentWindow,
    dialog: {
      open: function (options) { return invoke('plugin:dialog|open', options || {}); }
    },
    path: {
      videosDir: function () { return invoke('plugin:path|videos_dir'); }
    },
    opener: {
      openUrl: function (url) { return invoke('plugin:opener|open_url', { url: url }); },
      openPath: function (path) { return invoke('plugin:opener|open_path', { path: path }); }
    },
    // Media must come from the loopback server (the webview cannot play it from a custom scheme); other files
    // use the asset scheme. Both serve only files inside the asset scope.
    assetUrl: function (path) {
      return mediaExtensions.test(path) ? mediaBase + encodePath(path) : 'asset://localhost' + encodePath(path);
    },
    fileUrl: function (path) { return 'asset://localhost' + encodePath(path); },
    mediaUrl: function (path) { return mediaBase + encodePath(path); },
    __event: function (event, payload) { dispatchEvent(event, payload); }
  });
})();
)JS";

void replace_all(std::string& text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

}  // namespace

std::string bridge_script(const std::string& window_label, const std::string& media_base_url) {
  std::string script = bridge_body;
  replace_all(script, "__LABEL__", nlohmann::json(window_label).dump());
  replace_all(script, "__MEDIA__", nlohmann::json(media_base_url).dump());
  return script;
}

}  // namespace pv::shell
