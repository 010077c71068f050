#include "windows/shell_window_system.h"

#include "os/capture/still_image.h"
#include "os/display/display.h"

namespace pv::windows {

bool ShellWindowSystem::exists(const std::string& label) { return app_.window(label).has_value(); }
std::vector<std::string> ShellWindowSystem::labels() { return app_.window_labels(); }

Status ShellWindowSystem::create(const WindowConfig& config) {
  auto created = app_.create_window(config);
  if (!created) return created.error();
  return ok();
}

Status ShellWindowSystem::show(const std::string& label) { return window(label).show(); }
Status ShellWindowSystem::hide(const std::string& label) { return window(label).hide(); }
Status ShellWindowSystem::focus(const std::string& label) { return window(label).focus(); }
Status ShellWindowSystem::close(const std::string& label) { return window(label).close(); }
Status ShellWindowSystem::maximize(const std::string& label) { return window(label).maximize(); }
Status ShellWindowSystem::unmaximize(const std::string& label) { return window(label).unmaximize(); }
Status ShellWindowSystem::unminimize(const std::string& label) { return window(label).unminimize(); }
Status ShellWindowSystem::center(const std::string& label) { return window(label).center(); }

Status ShellWindowSystem::set_size(const std::string& label, double width, double height) {
  return window(label).set_size(width, height);
}

Status ShellWindowSystem::set_physical_size(const std::string& label, uint32_t width, uint32_t height) {
  PV_TRY(double scale, window(label).scale_factor());
  return window(label).set_size(width / scale, height / scale);
}

Status ShellWindowSystem::set_physical_position(const std::string& label, int32_t x, int32_t y) {
  PV_TRY(double scale, window(label).scale_factor());
  return window(label).set_position(x / scale, y / scale);
}

Status ShellWindowSystem::set_decorations(const std::string& label, bool on) {
  return window(label).set_decorations(on);
}
Status ShellWindowSystem::set_shadow(const std::string& label, bool on) { return window(label).set_shadow(on); }
Status ShellWindowSystem::set_always_on_top(const std::string& label, bool on) {
  return window(label).set_always_on_top(on);
}
Status ShellWindowSystem::set_resizable(const std::string& label, bool on) { return window(label).set_resizable(on); }
Status ShellWindowSystem::start_moving(const std::string& label) { return window(label).start_moving(); }
Result<bool> ShellWindowSystem::is_visible(const std::string& label) { return window(label).is_visible(); }

Result<std::optional<Monitor>> ShellWindowSystem::current_monitor(const std::string& label) {
  return window(label).current_monitor();
}

// The monitors as the display server lists them (the order and rectangles of the display list the front end
// gets), each in its own scale where the server tells one (Wayland), else in the window's: GTK may see fewer
// where a monitor has no output of its own.
Result<std::vector<Monitor>> ShellWindowSystem::monitors(const std::string& label) {
  PV_TRY(double scale, window(label).scale_factor());
  PV_TRY(auto server, os::connect_display_server());
  std::vector<Monitor> out;
  for (const auto& m : server->monitors()) {
    out.push_back(Monitor{m.name, m.rect.x, m.rect.y, static_cast<int>(m.rect.width), static_cast<int>(m.rect.height),
                          m.scale.value_or(scale)});
  }
  if (out.empty()) return app_.monitors();
  return out;
}

Result<bool> ShellWindowSystem::composited() { return app_.composited(); }

Status ShellWindowSystem::keep_screen_picture(const std::string& hidden, const Monitor& monitor,
                                              const std::string& label) {
  const auto kept = [&]() -> Status {
    PV_TRY(uint64_t id, window(hidden).native_id());
    const os::ScreenRect rect{monitor.x, monitor.y, static_cast<uint32_t>(monitor.width),
                              static_cast<uint32_t>(monitor.height)};
    PV_TRY(auto picture, os::capture::grab_after_unmap(id, rect));
    return app_.set_backdrop_pixels(label, picture.width, picture.height, picture.bgra);
  }();
  if (!kept) app_.give_up_backdrop(label);
  return kept;
}

Status ShellWindowSystem::emit(const std::string& event, const nlohmann::json& payload) {
  return app_.emit(event, payload);
}

Status ShellWindowSystem::post_to_ui(std::function<void()> work) { return app_.post(std::move(work)); }

}  // namespace pv::windows
