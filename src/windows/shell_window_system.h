#pragma once
// The window system of the program: the shell's windows by label. Physical positions and sizes become the
// shell's logical pixels by the window's own scale (X has one integer scale per screen).

#include "os/shell/app.h"
#include "windows/window_system.h"

namespace pv::windows {

class ShellWindowSystem final : public WindowSystem {
public:
  explicit ShellWindowSystem(shell::App& app) : app_(app) {}

  bool exists(const std::string& label) override;
  std::vector<std::string> labels() override;
  Status create(const WindowConfig& config) override;
  Status show(const std::string& label) override;
  Status hide(const std::string& label) override;
  Status focus(const std::string& label) override;
  Status close(const std::string& label) override;
  Status maximize(const std::string& label) override;
  Status unmaximize(const std::string& label) override;
  Status unminimize(const std::string& label) override;
  Status center(const std::string& label) override;
  Status set_size(const std::string& label, double width, double height) override;
  Status set_physical_size(const std::string& label, uint32_t width, uint32_t height) override;
  Status set_physical_position(const std::string& label, int32_t x, int32_t y) override;
  Status set_decorations(const std::string& label, bool on) override;
  Status set_shadow(const std::string& label, bool on) override;
  Status set_always_on_top(const std::string& label, bool on) override;
  Status set_resizable(const std::string& label, bool on) override;
  Status start_moving(const std::string& label) override;
  Result<bool> is_visible(const std::string& label) override;
  Result<std::optional<Monitor>> current_monitor(const std::string& label) override;
  Result<std::vector<Monitor>> monitors(const std::string& label) override;
  Result<bool> composited() override;
  Status keep_screen_picture(const std::string& hidden, const Monitor& monitor, const std::string& label) override;
  Status emit(const std::string& event, const nlohmann::json& payload) override;
  Status post_to_ui(std::function<void()> work) override;

private:
  shell::Window window(const std::string& label) { return shell::Window(&app_, label); }
  shell::App& app_;
};

}  // namespace pv::windows
