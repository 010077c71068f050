#include "updater_service/updater_failure.h"

#include "diagnostics/diagnostic_log.h"
#include "json/json.h"

namespace pv::updater {

std::string_view phase_log_form(records::UpdatePhase phase) {
  switch (phase) {
    case records::UpdatePhase::checking:
      return "Checking";
    case records::UpdatePhase::downloading:
      return "Downloading";
    case records::UpdatePhase::verifying:
      return "Verifying";
    case records::UpdatePhase::installing:
      return "Installing";
  }
  return "Checking";
}

records::UpdaterError updater_failure(records::UpdatePhase phase, std::string_view code, std::string message) {
  diagnostics::log_error(updater_log_target, "Updater operation failed",
                         {diagnostics::field("phase", phase_log_form(phase)), diagnostics::field("code", code),
                          diagnostics::field("error", std::string_view(message))});
  return records::UpdaterError{phase, std::string(code), std::move(message)};
}

records::UpdaterError updater_failure(records::UpdatePhase phase, std::string_view code, const Error& failure) {
  return updater_failure(phase, code, failure.to_string());
}

std::string updater_error_text(const records::UpdaterError& error) { return json::to_compact(error); }

std::string update_progress_text(const records::UpdateProgress& progress) { return json::to_compact(progress); }

}  // namespace pv::updater
