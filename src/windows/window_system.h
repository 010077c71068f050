#pragma once
// The window operations that the program's window commands are made of, by window label. The real side runs
// them through the shell; the fake records them and can fail any one (window_system_fake.h).
//
// Threads: any thread. Each operation takes effect before it returns (the shell waits for the UI thread),
// except close(), which is always queued on the UI loop.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "os/shell/window.h"

namespace pv::windows {

using shell::Monitor;
using shell::WindowConfig;

class WindowSystem {
public:
  virtual ~WindowSystem() = default;

  [[nodiscard]] virtual bool exists(const std::string& label) = 0;
  [[nodiscard]] virtual std::vector<std::string> labels() = 0;
  virtual Status create(const WindowConfig& config) = 0;

  virtual Status show(const std::string& label) = 0;
  virtual Status hide(const std::string& label) = 0;
  virtual Status focus(const std::string& label) = 0;
  virtual Status close(const std::string& label) = 0;  // queued on the UI loop
  virtual Status maximize(const std::string& label) = 0;
  virtual Status unmaximize(const std::string& label) = 0;
  virtual Status unminimize(const std::string& label) = 0;
  virtual Status center(const std::string& label) = 0;
  virtual Status set_size(const std::string& label, double width, double height) = 0;  // logical pixels
  virtual Status set_physical_size(const std::string& label, uint32_t width, uint32_t height) = 0;
  virtual Status set_physical_position(const std::string& label, int32_t x, int32_t y) = 0;  // top-left corner
  virtual Status set_decorations(const std::string& label, bool on) = 0;
  virtual Status set_shadow(const std::string& label, bool on) = 0;
  virtual Status set_always_on_top(const std::string& label, bool on) = 0;
  virtual Status set_resizable(const std::string& label, bool on) = 0;
  virtual Status start_moving(const std::string& label) = 0;
  [[nodiscard]] virtual Result<bool> is_visible(const std::string& label) = 0;
  [[nodiscard]] virtual Result<std::optional<Monitor>> current_monitor(const std::string& label) = 0;
  // Every monitor, in the window system's order, as the window `label` sees them.
  [[nodiscard]] virtual Result<std::vector<Monitor>> monitors(const std::string& label) = 0;

  // Whether a compositing manager shows the desktop through transparent windows.
  [[nodiscard]] virtual Result<bool> composited() = 0;
  // Takes a picture of the monitor once the window `hidden` has left the screen and what it covered has
  // repainted, and keeps it under the page of the window `label` until that window closes. A page created to
  // wait for it (WindowConfig::picture_coming) learns then that it has one, or that it has none when this fails.
  virtual Status keep_screen_picture(const std::string& hidden, const Monitor& monitor, const std::string& label) = 0;

  // An event to every webview.
  virtual Status emit(const std::string& event, const nlohmann::json& payload) = 0;
  // Runs `work` on the UI thread, after what is already queued there; fails when the UI loop has ended.
  virtual Status post_to_ui(std::function<void()> work) = 0;
};

}  // namespace pv::windows
