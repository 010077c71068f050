// DisplayServer on Xlib: XRandR monitors, the EWMH stacking list, and the window properties clients set.
#include "os/display/x11_headers.h"
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "os/display/display.h"
#include "os/display/x_connection.h"

namespace pv::os {
namespace {

// The EWMH window types that mark helper windows rather than windows a user would record.
constexpr const char* kToolWindowTypes[] = {
    "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_TOOLBAR",      "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_DOCK",    "_NET_WM_WINDOW_TYPE_DESKTOP",      "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_WINDOW_TYPE_NOTIFICATION",
};

// Parses "Xft.dpi:\t96" out of the resource database text; nothing when absent or not a positive number.
std::optional<double> xft_dpi(const char* resources) {
  if (!resources) return std::nullopt;
  std::string_view text(resources);
  constexpr std::string_view key = "Xft.dpi:";
  size_t at = 0;
  while ((at = text.find(key, at)) != std::string_view::npos) {
    if (at == 0 || text[at - 1] == '\n') {
      std::string value(text.substr(at + key.size(), text.find('\n', at) - (at + key.size())));
      char* end = nullptr;
      double dpi = std::strtod(value.c_str(), &end);
      if (end != value.c_str() && dpi > 0) return dpi;
      return std::nullopt;
    }
    at += key.size();
  }
  return std::nullopt;
}

// The output's name and its EDID property (the monitor's own description of itself), as far as RandR has them.
void read_output(::Display* display, XRRScreenResources* resources, RROutput output, MonitorRecord& monitor) {
  if (resources) {
    if (XRROutputInfo* info = XRRGetOutputInfo(display, resources, output)) {
      monitor.output.assign(info->name, static_cast<size_t>(std::max(info->nameLen, 0)));
      XRRFreeOutputInfo(info);
    }
  }
  ::Atom edid = XInternAtom(display, "EDID", True);
  if (edid == None) return;
  ::Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XRRGetOutputProperty(display, output, edid, 0, 256, False, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
      data && format == 8) {
    monitor.edid.assign(data, data + count);
  }
  if (data) XFree(data);
}

ScreenRect rect_of(int x, int y, int width, int height) {
  return ScreenRect{x, y, static_cast<uint32_t>(std::max(width, 0)), static_cast<uint32_t>(std::max(height, 0))};
}

class XDisplayServer final : public DisplayServer {
public:
  explicit XDisplayServer(std::unique_ptr<x11::Connection> connection) : x_(std::move(connection)) {}

  std::vector<MonitorRecord> monitors() override {
    std::vector<MonitorRecord> out;
    if (x_->broken()) return out;
    ::Display* display = x_->display();
    int event_base = 0, error_base = 0;
    if (XRRQueryExtension(display, &event_base, &error_base)) {
      int count = 0;
      XRRMonitorInfo* list = XRRGetMonitors(display, x_->root(), True, &count);
      XRRScreenResources* resources = list ? XRRGetScreenResourcesCurrent(display, x_->root()) : nullptr;
      for (int i = 0; list && i < count; ++i) {
        MonitorRecord monitor;
        if (char* name = list[i].name != None ? XGetAtomName(display, list[i].name) : nullptr) {
          monitor.name = name;
          XFree(name);
        }
        monitor.rect = rect_of(list[i].x, list[i].y, list[i].width, list[i].height);
        monitor.primary = list[i].primary != 0;
        if (list[i].noutput > 0 && list[i].outputs) read_output(display, resources, list[i].outputs[0], monitor);
        out.push_back(std::move(monitor));
      }
      if (resources) XRRFreeScreenResources(resources);
      if (list) XRRFreeMonitors(list);
    }
    if (out.empty() && !x_->broken()) {
      // Without RandR the one screen is the one monitor.
      int screen = DefaultScreen(display);
      out.push_back({"", rect_of(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)), true});
    }
    return out;
  }

  bool broken() const override { return x_->broken(); }

  std::optional<double> dpi() override {
    if (x_->broken()) return std::nullopt;
    // Xlib reads the resource string when the connection opens: current on a connection opened for this
    // enumeration, as of the connection's opening on one that is kept.
    return xft_dpi(XResourceManagerString(x_->display()));
  }

  std::vector<TopLevelRecord> top_level_windows() override {
    std::vector<TopLevelRecord> out;
    for (::Window window : stacking_top_to_bottom()) {
      if (auto record = read_window(window)) out.push_back(std::move(*record));
    }
    return out;
  }

  std::optional<TopLevelRecord> window(uint64_t handle) override {
    if (handle == 0 || handle > 0xFFFFFFFFu) return std::nullopt;  // X window ids are 29-bit
    return read_window(static_cast<::Window>(handle));
  }

private:
  std::vector<::Window> stacking_top_to_bottom() {
    std::vector<::Window> windows;
    if (x_->broken()) return windows;
    // Both EWMH lists run bottom to top (the plain client list in mapping order).
    for (const char* name : {"_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST"}) {
      if (auto list = x_->longs_property(x_->root(), x_->atom(name), XA_WINDOW)) {
        windows.assign(list->rbegin(), list->rend());
        return windows;
      }
    }
    // No window manager: the root's children, which XQueryTree gives bottom to top.
    ::Window root_return = 0, parent_return = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(x_->display(), x_->root(), &root_return, &parent_return, &children, &count)) {
      windows.assign(children, children + count);
      std::reverse(windows.begin(), windows.end());
    }
    if (children) XFree(children);
    return windows;
  }

  std::optional<TopLevelRecord> read_window(::Window window) {
    if (x_->broken()) return std::nullopt;
    ::Display* display = x_->display();
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return std::nullopt;  // gone

    TopLevelRecord record;
    record.handle = window;
    record.visible = attributes.map_state == IsViewable;
    record.tool = attributes.override_redirect || has_tool_type(window);

    const ::Atom utf8 = x_->atom("UTF8_STRING");
    if (auto name = x_->bytes_property(window, x_->atom("_NET_WM_NAME"), utf8)) {
      record.title = std::move(*name);
    } else if (auto legacy = x_->legacy_name(window)) {
      record.title = std::move(*legacy);
    }
    if (auto wm_class = x_->bytes_property(window, XA_WM_CLASS, XA_STRING)) {
      // "instance\0class\0"
      std::string instance(wm_class->c_str());
      std::string klass =
          instance.size() < wm_class->size() ? std::string(wm_class->c_str() + instance.size() + 1) : std::string();
      record.class_name = klass.empty() ? instance : klass;
    }
    if (auto pid = x_->longs_property(window, x_->atom("_NET_WM_PID"), XA_CARDINAL); pid && !pid->empty()) {
      record.process_id = static_cast<int32_t>(pid->front());
    }

    int root_x = 0, root_y = 0;
    ::Window child = 0;
    if (XTranslateCoordinates(display, window, x_->root(), 0, 0, &root_x, &root_y, &child)) {
      record.window_rect = rect_of(root_x, root_y, attributes.width, attributes.height);
      auto extents = x_->longs_property(window, x_->atom("_NET_FRAME_EXTENTS"), XA_CARDINAL);
      if (extents && extents->size() == 4) {
        // left, right, top, bottom
        const long left = static_cast<long>((*extents)[0]), right = static_cast<long>((*extents)[1]);
        const long top = static_cast<long>((*extents)[2]), bottom = static_cast<long>((*extents)[3]);
        record.frame_bounds = rect_of(static_cast<int>(root_x - left), static_cast<int>(root_y - top),
                                      static_cast<int>(attributes.width + left + right),
                                      static_cast<int>(attributes.height + top + bottom));
      }
    }
    return record;
  }

  bool has_tool_type(::Window window) {
    auto types = x_->longs_property(window, x_->atom("_NET_WM_WINDOW_TYPE"), XA_ATOM);
    if (!types) return false;
    for (const char* name : kToolWindowTypes) {
      const ::Atom tool = x_->atom(name);
      if (std::find(types->begin(), types->end(), tool) != types->end()) return true;
    }
    return false;
  }

  std::unique_ptr<x11::Connection> x_;
};

}  // namespace

Result<std::unique_ptr<DisplayServer>> connect_x_display_server() {
  PV_TRY(auto connection, x11::Connection::open());
  return std::unique_ptr<DisplayServer>(new XDisplayServer(std::move(connection)));
}

int32_t current_process_id() { return static_cast<int32_t>(::getpid()); }

}  // namespace pv::os
