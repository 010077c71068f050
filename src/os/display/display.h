#pragma once
// Monitors and top-level windows of the desktop, as the display server reports them, in our own words: the X
// server, or on a Wayland session the compositor for the monitors (Xwayland, when it runs, for the windows:
// Wayland lets no program list the others' windows). The rules of what the program lists (filters, ids,
// fallbacks) live above this layer; this layer only reads.
//
// Threads: a DisplayServer holds its connections and is used by one thread at a time. Opening one is cheap
// (a local socket); callers open one per enumeration, so nothing is cached between calls, except a caller
// that polls (the recording status) and keeps one per thread: every query still asks the server afresh.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"

namespace pv::os {

// A rectangle in desktop pixels (the X root window's coordinates).
struct ScreenRect {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const ScreenRect&) const = default;
};

// One monitor of the desktop, in the server's order.
struct MonitorRecord {
  std::string name;  // as the server names it ("screen", "HDMI-1", or the name given to --setmonitor)
  ScreenRect rect;
  bool primary = false;       // the server's primary flag; several or none may be set
  std::string output;         // the name of its first output ("HDMI-1"); empty when it has none
  std::vector<uint8_t> edid;  // that output's EDID block, when the server offers one
  // Pixels per point of this monitor where the server scales each on its own (Wayland); X has one DPI for all.
  std::optional<double> scale;
  bool operator==(const MonitorRecord&) const = default;
};

// One top-level window with everything the capture list looks at.
struct TopLevelRecord {
  uint64_t handle = 0;                     // the X window id of the client window (Xwayland's on Wayland)
  bool visible = false;                    // mapped and viewable
  bool tool = false;                       // a utility, toolbar, menu, dock, desktop, splash, tooltip or
                                           // notification window, or one that bypasses the window manager
  std::string title;                       // _NET_WM_NAME, else WM_NAME, as stored (normally UTF-8)
  std::string class_name;                  // the class part of WM_CLASS (the instance part when it is empty)
  std::optional<int32_t> process_id;       // _NET_WM_PID when the client set it
  std::optional<ScreenRect> frame_bounds;  // the window with the frame the window manager drew around it
  std::optional<ScreenRect> window_rect;   // the client window alone
};

class DisplayServer {
public:
  virtual ~DisplayServer() = default;

  // Every monitor in the server's order (XRandR monitors, the whole screen when RandR reports none; the
  // compositor's outputs in the order it announced them).
  virtual std::vector<MonitorRecord> monitors() = 0;
  // The desktop's DPI setting (Xft.dpi); X has no per-monitor DPI. Nothing when it is not set (and on Wayland,
  // whose monitors carry their own scale).
  virtual std::optional<double> dpi() = 0;
  // The top-level windows, topmost first: the window manager's stacking list, or the root's children when no
  // window manager runs. A window that vanishes while it is read is left out. On Wayland only the X programs'
  // windows, and none without Xwayland.
  virtual std::vector<TopLevelRecord> top_level_windows() = 0;
  // One window by handle; nothing when it does not exist.
  virtual std::optional<TopLevelRecord> window(uint64_t handle) = 0;
  // True once the connection to the server is lost; a caller that keeps a DisplayServer opens a new one then.
  virtual bool broken() const { return false; }
};

// The session's display server: on a Wayland session the compositor ($WAYLAND_DISPLAY), else, or when no
// compositor answers, the X server ($DISPLAY).
Result<std::unique_ptr<DisplayServer>> connect_display_server();
// The X server alone, for what reads the screen through X (its monitor order is the one X grabs use).
Result<std::unique_ptr<DisplayServer>> connect_x_display_server();
// The Wayland compositor alone, with Xwayland for the windows when $DISPLAY reaches it.
Result<std::unique_ptr<DisplayServer>> connect_wayland_display_server();

// This process's id, as windows carry it in their _NET_WM_PID.
int32_t current_process_id();

}  // namespace pv::os
