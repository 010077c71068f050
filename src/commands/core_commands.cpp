#include "commands/core_commands.h"

#include <spdlog/spdlog.h>

#include <filesystem>

#include "json/json.h"
#include "os/fs/fs.h"
#include "records/recording.h"
#include "os/shell/services.h"

namespace pv::commands {

namespace {

Outcome fixed(Json value) { return Outcome::success(std::move(value)); }

// A console line must stay one log line: continuation lines are indented so they cannot pass for entries.
std::string one_log_line(std::string text) {
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    text.insert(at + 1, "    ");
  }
  for (auto& c : text) {
    if (c == '\r') c = ' ';
  }
  return text;
}

}  // namespace

void register_core_commands(Dispatcher& d) {
  // Nothing to query or open on this platform: fixed answers.
  d.set_operation("get_mic_device_name", [](CommandContext&) { return fixed("Default Microphone"); });
  d.set_operation("get_mic_level", [](CommandContext&) { return fixed(0.0); });
  for (const char* name : {"start_mic_monitor", "stop_mic_monitor", "stop_window_move",
                           "arm_screen_permission_relaunch", "open_permission_settings", "get_app_icon"}) {
    d.set_operation(name, [](CommandContext&) { return fixed(nullptr); });
  }
  d.set_operation("get_permission_status", [](CommandContext&) {
    return Outcome::success_text(json::to_compact(records::PermissionStatus{true, true}));
  });

  // Usage reporting is not built in yet, so the switch keeps its starting value.
  d.set_operation("get_client_events_enabled", [](CommandContext&) { return fixed(true); });

  d.set_operation("exit_app", [](CommandContext& c) {
    c.app.exit(0);
    return fixed(nullptr);
  });

  d.set_operation("is_camera_window_open", [](CommandContext& c) { return fixed(c.app.window("camera").has_value()); });

  d.set_operation("open_logs_folder", [](CommandContext&) {
    std::filesystem::path dir = os::log_dir();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return Outcome::failure(ec.message());
    return Outcome::from(shell::open_with_system(dir.string()));
  });

  d.set_operation("js_log", [](CommandContext& c) {
    std::string level = c.args.string("level");
    std::string message = one_log_line(c.args.string("message"));
    if (level == "error") {
      spdlog::error("JS_ERROR: {}", message);
    } else if (level == "warn") {
      spdlog::warn("JS_WARN: {}", message);
    } else {
      spdlog::info("JS_LOG: {}", message);
    }
    return fixed(nullptr);
  });

  d.set_operation("start_window_move", [](CommandContext& c) {
    return Outcome::from(shell::Window(&c.app, c.window_label()).start_moving());
  });
  d.set_operation("close_window", [](CommandContext& c) {
    return Outcome::from(shell::Window(&c.app, c.window_label()).close());
  });
}

}  // namespace pv::commands
