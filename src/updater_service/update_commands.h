#pragma once
// The front end's update commands (task commands, rejected with an UpdaterError object):
// `check_for_update` answers whether a newer release is published; `install_available_update` runs the one
// shared install operation of the managed UpdaterService, sending "update-progress" to every window.

#include <functional>
#include <string>
#include <variant>

#include "common/error.h"
#include "records/update.h"
#include "updater_service/update_check.h"

namespace pv::runtime {
class Runtime;
}
namespace pv::shell {
class App;
}
namespace pv::commands {
class Dispatcher;
}

namespace pv::updater {

// The command's answer: the result, or the failure (logged once here).
using UpdateCheckAnswer = std::variant<records::UpdateCheckResult, records::UpdaterError>;
UpdateCheckAnswer run_update_check(const UpdateCheckConfig& config);

// What the assembly provides, so the updater depends on neither the recorder nor the shell's quitting.
struct InstallHooks {
  // True while a recording starts, runs or finalises, or an export holds its slot: the install is refused.
  std::function<bool()> busy;
  // Ends the program the orderly way; called right after the "ready" reply went out.
  std::function<void()> quit;
};

// The answer of both commands in a build without an update endpoint: nothing is checked or downloaded, and
// the front end shows the text instead of a failure.
inline constexpr const char* not_configured_code = "not_configured";
inline constexpr const char* updates_from_package_manager_text =
    "Updates for this build come from the system's package manager";

// The settings are read once, here; the work runs on the blocking pool of `runtime`. Without an endpoint one
// info line says so, and both commands answer the not_configured UpdaterError at once.
void register_update_commands(commands::Dispatcher& dispatcher, runtime::Runtime& runtime, UpdateCheckConfig config,
                              std::string public_key, InstallHooks hooks = {});

// Sends "update-progress" to every webview; a failed send leaves the warning "Failed to emit updater progress"
// and changes nothing else.
void emit_update_progress(shell::App& app, const records::UpdateProgress& progress);
// The same through any emit of compact JSON text (tests give one that fails). The payload keeps the record's
// key order.
using UpdateEventEmit = std::function<Status(const std::string& name, const std::string& payload_json)>;
void emit_update_progress(const UpdateEventEmit& emit, const records::UpdateProgress& progress);

}  // namespace pv::updater
