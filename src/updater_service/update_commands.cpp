#include "updater_service/update_commands.h"

#include <unistd.h>

#include "commands/dispatcher.h"
#include "json/json.h"
#include "diagnostics/diagnostic_log.h"
#include "os/shell/app.h"
#include "runtime/runtime.h"
#include "updater_service/package_installer.h"
#include "updater_service/update_operation.h"
#include "updater_service/updater_failure.h"

namespace pv::updater {

UpdateCheckAnswer run_update_check(const UpdateCheckConfig& config) {
  auto release = check_for_release(config);
  if (!release) return updater_failure(records::UpdatePhase::checking, "check_failed", release.error());
  if (!*release) return records::UpdateCheckResult{false, std::nullopt};
  return records::UpdateCheckResult{true, (*release)->version};
}

void emit_update_progress(shell::App& app, const records::UpdateProgress& progress) {
  if (auto sent = app.emit("update-progress", json::to_value(progress)); !sent) {
    diagnostics::log_warn(updater_log_target, "Failed to emit updater progress",
                          {diagnostics::field("error", std::string_view(sent.error().to_string()))});
  }
}

namespace {

Status install_package(const InstallHooks& hooks, std::string_view package) {
  if (hooks.busy && hooks.busy()) return Error(std::string(install_busy_text));
  auto program = running_program_path();
  if (!program) return program.error();
  auto started = start_update_package(package, *program, static_cast<int>(::getpid()));
  if (!started) return started.error();
  return ok();
}

}  // namespace

void register_update_commands(commands::Dispatcher& dispatcher, runtime::Runtime& runtime, UpdateCheckConfig config,
                              std::string public_key, InstallHooks hooks) {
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
  dispatcher.set_operation("install_available_update", [&runtime, config, public_key, hooks](CommandContext& c) {
    auto service = c.app.state<UpdaterService>();
    shell::App& app = c.app;
    UpdateOperationSteps steps;
    steps.emit = [&app](const records::UpdateProgress& progress) { emit_update_progress(app, progress); };
    steps.check = [&config] { return check_for_release(config); };
    steps.download = [](const Release& release, const DownloadProgressReporter& reporter) {
      return download_update_package(update_download_client(), PackageSource{release.url, {}}, reporter);
    };
    steps.public_key = public_key;
    bool started = false;  // by this caller's own operation
    steps.install = [&](const Release&, std::string package) {
      Status installed = install_package(hooks, package);  // already on the blocking pool
      started = installed.has_value();
      return installed;
    };
    UpdateOutcome outcome = runtime.run_blocking(
        [&] { return service->run_shared([&](uint64_t id) { return run_update_operation(id, steps); }); });
    if (auto* error = std::get_if<records::UpdaterError>(&outcome)) {
      return Outcome::failure_text(updater_error_text(*error));
    }
    std::string result = json::to_compact(std::get<records::UpdateInstallResult>(outcome));
    if (started) {
      // The reply goes out first; the package waits for this process to end before it replaces the program.
      c.call.reply.resolve_text(result);
      if (hooks.quit) hooks.quit();
    }
    return Outcome::success_text(std::move(result));
  });
}

}  // namespace pv::updater
