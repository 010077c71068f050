#pragma once
// For tests: a window system that keeps its windows in memory, records every operation as one line
// ("main.set_size(960,120)") and fails whichever operation a test names.

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "windows/window_system.h"

namespace pv::windows::testing {

class FakeWindowSystem final : public WindowSystem {
public:
  struct FakeWindow {
    WindowConfig config;
    bool visible = true;
    std::optional<Monitor> monitor;
  };

  std::vector<std::string> log;   // every operation, in order
  std::set<std::string> failing;  // operation names ("main.maximize") that fail
  std::map<std::string, FakeWindow> windows;
  std::vector<Monitor> all_monitors;
  std::vector<std::pair<std::string, nlohmann::json>> events;
  bool ui_loop_ended = false;
  bool composited_screen = true;

  static std::string failure_text(const std::string& op) { return "injected failure of " + op; }

  void add(const std::string& label, std::optional<Monitor> monitor = std::nullopt) {
    FakeWindow w;
    w.config.label = label;
    w.monitor = monitor;
    windows[label] = w;
  }
  // The operations on one window, without its label.
  [[nodiscard]] std::vector<std::string> ops_of(const std::string& label) const {
    std::vector<std::string> out;
    for (const auto& line : log) {
      if (line.rfind(label + ".", 0) == 0) out.push_back(line.substr(label.size() + 1));
    }
    return out;
  }

  bool exists(const std::string& label) override { return windows.count(label) > 0; }
  std::vector<std::string> labels() override {
    std::vector<std::string> out;
    for (const auto& [label, w] : windows) out.push_back(label);
    return out;
  }
  Status create(const WindowConfig& config) override {
    PV_TRY_STATUS(op(config.label, "create", config.page));
    FakeWindow w;
    w.config = config;
    w.visible = config.visible;
    windows[config.label] = w;
    return ok();
  }
  Status show(const std::string& l) override { return set_visible(l, "show", true); }
  Status hide(const std::string& l) override { return set_visible(l, "hide", false); }
  Status focus(const std::string& l) override { return op(l, "focus"); }
  Status close(const std::string& l) override {
    PV_TRY_STATUS(op(l, "close"));
    if (ui_loop_ended) return Error("the UI loop has ended");
    windows.erase(l);
    return ok();
  }
  Status maximize(const std::string& l) override { return op(l, "maximize"); }
  Status unmaximize(const std::string& l) override { return op(l, "unmaximize"); }
  Status unminimize(const std::string& l) override { return op(l, "unminimize"); }
  Status center(const std::string& l) override { return op(l, "center"); }
  Status set_size(const std::string& l, double w, double h) override { return op(l, "set_size", pair(w, h)); }
  Status set_physical_size(const std::string& l, uint32_t w, uint32_t h) override {
    return op(l, "set_physical_size", pair(w, h));
  }
  Status set_physical_position(const std::string& l, int32_t x, int32_t y) override {
    return op(l, "set_physical_position", pair(x, y));
  }
  Status set_decorations(const std::string& l, bool on) override { return op(l, "set_decorations", flag(on)); }
  Status set_shadow(const std::string& l, bool on) override { return op(l, "set_shadow", flag(on)); }
  Status set_always_on_top(const std::string& l, bool on) override { return op(l, "set_always_on_top", flag(on)); }
  Status set_resizable(const std::string& l, bool on) override { return op(l, "set_resizable", flag(on)); }
  Status start_moving(const std::string& l) override { return op(l, "start_moving"); }
  Result<bool> is_visible(const std::string& l) override {
    PV_TRY_STATUS(op(l, "is_visible"));
    return windows.at(l).visible;
  }
  Result<std::optional<Monitor>> current_monitor(const std::string& l) override {
    PV_TRY_STATUS(op(l, "current_monitor"));
    return windows.at(l).monitor;
  }
  Result<std::vector<Monitor>> monitors(const std::string& l) override {
    PV_TRY_STATUS(op(l, "monitors"));
    return all_monitors;
  }
  Result<bool> composited() override {
    PV_TRY_STATUS(op("app", "composited"));
    return composited_screen;
  }
  Status keep_screen_picture(const std::string& hidden, const Monitor& m, const std::string& label) override {
    return op("app", "keep_screen_picture",
              hidden + " " + std::to_string(m.x) + "," + std::to_string(m.y) + " " + label);
  }
  Status emit(const std::string& event, const nlohmann::json& payload) override {
    PV_TRY_STATUS(op("app", "emit", event + " " + payload.dump()));
    events.emplace_back(event, payload);
    return ok();
  }
  Status post_to_ui(std::function<void()> work) override {
    PV_TRY_STATUS(op("app", "post_to_ui"));
    if (ui_loop_ended) return Error("the UI loop has ended");
    work();
    return ok();
  }

private:
  template <class A, class B>
  static std::string pair(A a, B b) {
    std::ostringstream out;
    out << a << "," << b;
    return out.str();
  }
  static std::string flag(bool on) { return on ? "true" : "false"; }

  Status op(const std::string& label, const std::string& name, const std::string& args = "") {
    const std::string line = label + "." + name + "(" + args + ")";
    log.push_back(line);
    if (failing.count(label + "." + name)) return Error(failure_text(label + "." + name));
    if (label != "app" && name != "create" && !windows.count(label)) return Error("window not found: " + label);
    return ok();
  }
  Status set_visible(const std::string& l, const std::string& name, bool visible) {
    PV_TRY_STATUS(op(l, name));
    windows.at(l).visible = visible;
    return ok();
  }
};

}  // namespace pv::windows::testing
