#pragma once
// How the updater reports: every failure is logged once, where it is made, as the error line "Updater
// operation failed" with phase, code and error, and becomes the UpdaterError that the command is rejected
// with; callers that only pass a failure on log nothing. Any thread.

#include <string>
#include <string_view>

#include "common/error.h"
#include "records/update.h"

namespace pv::updater {

// The updater's log target; the default filter lets it through.
inline constexpr std::string_view updater_log_target = "vireoscope_lib::updater";

// "Checking", "Downloading", "Verifying", "Installing": the phase as log lines name it.
std::string_view phase_log_form(records::UpdatePhase phase);

// Logs the failure and builds its record; the message is the text unchanged.
records::UpdaterError updater_failure(records::UpdatePhase phase, std::string_view code, std::string message);
// The same, the message being the error's display text (its causes joined by ": ").
records::UpdaterError updater_failure(records::UpdatePhase phase, std::string_view code, const Error& failure);

// The wire forms: the rejection object of an updater command and the payload of "update-progress"
// (numbers that are not finite written as null).
std::string updater_error_text(const records::UpdaterError& error);
std::string update_progress_text(const records::UpdateProgress& progress);

}  // namespace pv::updater
