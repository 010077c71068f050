#include "updater_service/update_commands.h"

#include <memory>
#include <mutex>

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
  emit_update_progress(
      [&app](const std::string& name, const std::string& payload) { return app.emit_text(name, payload); }, progress);
}

void emit_update_progress(const UpdateEventEmit& emit, const records::UpdateProgress& progress) {
  if (auto sent = emit("update-progress", json::to_compact(progress)); !sent) {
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
  if (config.endpoints.empty()) {
    // Said at the first ask (the front end's check at start), not here: the commands are registered before the
    // diagnostic log exists, and a line logged now would reach no log file.
    auto said = std::make_shared<std::once_flag>();
    const std::string answer = updater_error_text(
        records::UpdaterError{records::UpdatePhase::checking, not_configured_code, updates_from_package_manager_text});
    for (const char* name : {"check_for_update", "install_available_update"}) {
      dispatcher.set_operation(name, [answer, said](CommandContext&) {
        std::call_once(*said, [] {
          diagnostics::log_info(updater_log_target,
                                "No update endpoint in this build: updates come from the system's package manager");
        });
        return Outcome::failure_text(answer);
      });
    }
    return;
  }
  // Both commands free their worker at once: the requests, the download and waiting for a shared operation
  // run on the blocking pool, which settles the reply.
  dispatcher.set_operation("check_for_update", [&runtime, config](CommandContext& c) {
    shell::Responder reply = c.call.reply;
    runtime.spawn_blocking([config, reply] {
      UpdateCheckAnswer answer = run_update_check(config);
      if (auto* error = std::get_if<records::UpdaterError>(&answer)) {
        reply.reject_text(updater_error_text(*error));
      } else {
        reply.resolve_text(json::to_compact(std::get<records::UpdateCheckResult>(answer)));
      }
    });
    return Outcome::later();
  });
  dispatcher.set_operation("install_available_update", [&runtime, config, public_key, hooks](CommandContext& c) {
    shell::Responder reply = c.call.reply;
    shell::App& app = c.app;
    auto service = app.state<UpdaterService>();
    runtime.spawn_blocking([&app, service, reply, config, public_key, hooks] {
      UpdateOperationSteps steps;
      steps.emit = [&app](const records::UpdateProgress& progress) { emit_update_progress(app, progress); };
      steps.check = [&config] { return check_for_release(config); };
      steps.download = [](const Release& release, const DownloadProgressReporter& reporter) {
        return download_update_package(update_download_client(), PackageSource{release.url, {}}, reporter);
      };
      steps.public_key = public_key;
      bool started = false;  // by this caller's own operation
      steps.install = [&](const Release&, std::string package) {
        Status installed = install_package(hooks, package);
        started = installed.has_value();
        return installed;
      };
      UpdateOutcome outcome = service->run_shared([&](uint64_t id) { return run_update_operation(id, steps); });
      if (auto* error = std::get_if<records::UpdaterError>(&outcome)) {
        reply.reject_text(updater_error_text(*error));
        return;
      }
      reply.resolve_text(json::to_compact(std::get<records::UpdateInstallResult>(outcome)));
      // The reply is out; the package waits for this process to end before it replaces the program.
      if (started && hooks.quit) hooks.quit();
    });
    return Outcome::later();
  });
}

}  // namespace pv::updater
