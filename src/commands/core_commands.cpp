#include "commands/core_commands.h"

#include <filesystem>

#include "common/window_labels.h"
#include "diagnostics/js_log.h"
#include "json/json.h"
#include "os/fs/fs.h"
#include "records/recording.h"
#include "os/shell/services.h"

namespace pv::commands {

namespace {

Outcome fixed(Json value) { return Outcome::success(std::move(value)); }

}  // namespace

void register_core_commands(Dispatcher& d) {
  // Nothing to query or open on this platform: fixed answers. (The sound devices' commands, the microphone's
  // name and level among them, are registered with the recording commands.)
  for (const char* name :
       {"stop_window_move", "arm_screen_permission_relaunch", "open_permission_settings", "get_app_icon"}) {
    d.set_operation(name, [](CommandContext&) { return fixed(nullptr); });
  }
  d.set_operation("get_permission_status", [](CommandContext&) {
    return Outcome::success_text(json::to_compact(records::PermissionStatus{true, true}));
  });

  // exit_app is registered with the recording commands: it stops a running recording first.

  d.set_operation("is_camera_window_open",
                  [](CommandContext& c) { return fixed(c.app.window(window_labels::camera).has_value()); });

  d.set_operation("open_logs_folder", [](CommandContext&) {
    std::filesystem::path dir = os::log_dir();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return Outcome::failure(ec.message());
    return Outcome::from(shell::open_with_system(dir.string()));
  });

  d.set_operation("js_log", [](CommandContext& c) {
    diagnostics::js_log(c.args.string("level"), c.args.string("message"));
    return fixed(nullptr);
  });
}

}  // namespace pv::commands
