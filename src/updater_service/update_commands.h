#pragma once
// The front end's update check: `check_for_update` (a task command) answers whether a newer release is
// published, or is rejected with an UpdaterError (phase "checking", code "check_failed").

#include <string>
#include <variant>

#include "records/update.h"
#include "updater_service/update_check.h"

namespace pv::runtime {
class Runtime;
}
namespace pv::commands {
class Dispatcher;
}

namespace pv::updater {

// The command's answer: the result, or the failure (logged once here).
using UpdateCheckAnswer = std::variant<records::UpdateCheckResult, records::UpdaterError>;
UpdateCheckAnswer run_update_check(const UpdateCheckConfig& config);

// The check runs on the blocking pool of `runtime`; the configuration is read once, here.
void register_update_commands(commands::Dispatcher& dispatcher, runtime::Runtime& runtime, UpdateCheckConfig config);

}  // namespace pv::updater
