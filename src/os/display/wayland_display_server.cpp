// DisplayServer on a Wayland compositor: its wl_output globals with what zxdg_output_v1 adds (the layout in
// points, exact for fractional scales); windows from Xwayland, when it runs, since Wayland lists none.
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "common/system_error_text.h"
#include "os/display/display.h"
#include "os/display/wayland_outputs.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace pv::os {
namespace {

// Versions this code knows the events of: wl_output 4 names the output, xdg-output 3 is its last.
constexpr uint32_t kOutputVersion = 4;
constexpr uint32_t kXdgOutputManagerVersion = 3;

struct OutputState {
  uint32_t global = 0;
  wl_output* output = nullptr;
  zxdg_output_v1* xdg = nullptr;
  wayland::OutputReport report;
  ~OutputState() {
    if (xdg) zxdg_output_v1_destroy(xdg);
    if (output) wl_output_get_version(output) >= 3 ? wl_output_release(output) : wl_output_destroy(output);
  }
};

void on_geometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*, const char*,
                 int32_t transform) {
  auto* state = static_cast<OutputState*>(data);
  state->report.x = x;
  state->report.y = y;
  state->report.transform = transform;
}
void on_mode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
  if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
  auto* state = static_cast<OutputState*>(data);
  state->report.mode_width = width;
  state->report.mode_height = height;
}
void on_done(void*, wl_output*) {}
void on_scale(void* data, wl_output*, int32_t factor) { static_cast<OutputState*>(data)->report.scale = factor; }
void on_name(void* data, wl_output*, const char* name) { static_cast<OutputState*>(data)->report.name = name; }
void on_description(void*, wl_output*, const char*) {}
constexpr wl_output_listener kOutputListener = {on_geometry, on_mode, on_done, on_scale, on_name, on_description};

void on_logical_position(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
  auto* state = static_cast<OutputState*>(data);
  state->report.logical_x = x;
  state->report.logical_y = y;
}
void on_logical_size(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
  auto* state = static_cast<OutputState*>(data);
  state->report.logical_width = width;
  state->report.logical_height = height;
}
void on_xdg_done(void*, zxdg_output_v1*) {}
void on_xdg_name(void* data, zxdg_output_v1*, const char* name) {
  auto* state = static_cast<OutputState*>(data);
  if (state->report.name.empty()) state->report.name = name;  // wl_output's own name comes first when it has one
}
void on_xdg_description(void*, zxdg_output_v1*, const char*) {}
constexpr zxdg_output_v1_listener kXdgOutputListener = {on_logical_position, on_logical_size, on_xdg_done, on_xdg_name,
                                                        on_xdg_description};

// One enumeration's globals; every proxy goes with it.
struct Globals {
  std::vector<std::unique_ptr<OutputState>> outputs;
  zxdg_output_manager_v1* xdg_manager = nullptr;
  ~Globals() {
    outputs.clear();
    if (xdg_manager) zxdg_output_manager_v1_destroy(xdg_manager);
  }
};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  auto* globals = static_cast<Globals*>(data);
  if (std::strcmp(interface, wl_output_interface.name) == 0) {
    auto state = std::make_unique<OutputState>();
    state->global = name;
    state->output = static_cast<wl_output*>(
        wl_registry_bind(registry, name, &wl_output_interface, std::min(version, kOutputVersion)));
    wl_output_add_listener(state->output, &kOutputListener, state.get());
    globals->outputs.push_back(std::move(state));
  } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 && !globals->xdg_manager) {
    globals->xdg_manager = static_cast<zxdg_output_manager_v1*>(wl_registry_bind(
        registry, name, &zxdg_output_manager_v1_interface, std::min(version, kXdgOutputManagerVersion)));
  }
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
constexpr wl_registry_listener kRegistryListener = {on_global, on_global_remove};

class WaylandDisplayServer final : public DisplayServer {
public:
  explicit WaylandDisplayServer(wl_display* display) : display_(display) {}
  ~WaylandDisplayServer() override {
    x_.reset();
    wl_display_disconnect(display_);
  }
  WaylandDisplayServer(const WaylandDisplayServer&) = delete;
  WaylandDisplayServer& operator=(const WaylandDisplayServer&) = delete;

  std::vector<MonitorRecord> monitors() override {
    std::vector<MonitorRecord> out;
    if (broken()) return out;
    // A registry of its own each time, so outputs plugged in since the last call are there.
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display_);
    wl_registry_add_listener(registry, &kRegistryListener, &globals);
    // The first round trip announces the globals, the second brings the bound outputs' events.
    bool read = wl_display_roundtrip(display_) >= 0;
    if (read && globals.xdg_manager) {
      for (auto& state : globals.outputs) {
        state->xdg = zxdg_output_manager_v1_get_xdg_output(globals.xdg_manager, state->output);
        zxdg_output_v1_add_listener(state->xdg, &kXdgOutputListener, state.get());
      }
    }
    read = read && wl_display_roundtrip(display_) >= 0;
    if (read) {
      for (const auto& state : globals.outputs) {
        if (auto monitor = wayland::monitor_record_of(state->report)) out.push_back(std::move(*monitor));
      }
    }
    wl_registry_destroy(registry);
    return out;
  }

  std::optional<double> dpi() override { return std::nullopt; }

  std::vector<TopLevelRecord> top_level_windows() override {
    DisplayServer* x = xwayland();
    return x ? x->top_level_windows() : std::vector<TopLevelRecord>{};
  }

  std::optional<TopLevelRecord> window(uint64_t handle) override {
    DisplayServer* x = xwayland();
    return x ? x->window(handle) : std::nullopt;
  }

  bool broken() const override { return wl_display_get_error(display_) != 0; }

private:
  // Asked for once: a session without Xwayland has no windows to list.
  DisplayServer* xwayland() {
    if (!x_tried_) {
      x_tried_ = true;
      if (auto x = connect_x_display_server()) x_ = std::move(*x);
    }
    return x_ && !x_->broken() ? x_.get() : nullptr;
  }

  wl_display* display_;
  std::unique_ptr<DisplayServer> x_;
  bool x_tried_ = false;
};

}  // namespace

Result<std::unique_ptr<DisplayServer>> connect_wayland_display_server() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return Error("cannot connect to the Wayland compositor \"" + std::string(name ? name : "wayland-0") +
                 "\": " + system_error_message(errno));
  }
  return std::unique_ptr<DisplayServer>(new WaylandDisplayServer(display));
}

}  // namespace pv::os
