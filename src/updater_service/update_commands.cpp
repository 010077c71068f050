#include "updater_service/update_commands.h"

#include "commands/dispatcher.h"
#include "json/json.h"
#include "runtime/runtime.h"
#include "updater_service/updater_failure.h"

namespace pv::updater {

UpdateCheckAnswer run_update_check(const UpdateCheckConfig& config) {
  auto release = check_for_release(config);
  if (!release) return updater_failure(records::UpdatePhase::checking, "check_failed", release.error());
  if (!*release) return records::UpdateCheckResult{false, std::nullopt};
  return records::UpdateCheckResult{true, (*release)->version};
}

void register_update_commands(commands::Dispatcher& dispatcher, runtime::Runtime& runtime, UpdateCheckConfig config) {
  using commands::CommandContext;
  using commands::Outcome;
  dispatcher.set_operation("check_for_update", [&runtime, config](CommandContext&) {
    // The requests may take seconds: they wait on the blocking pool, not on a command worker's own time.
    UpdateCheckAnswer answer = runtime.run_blocking([&config] { return run_update_check(config); });
    if (auto* error = std::get_if<records::UpdaterError>(&answer)) {
      return Outcome::failure_text(updater_error_text(*error));
    }
    return Outcome::success_text(json::to_compact(std::get<records::UpdateCheckResult>(answer)));
  });
}

}  // namespace pv::updater
