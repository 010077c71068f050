#pragma once
// Downloading a model: the command records the download and answers at once; a background task on the
// runtime's blocking pool streams the file into "<file_name>.download" beside the models while hashing it
// (SHA-1), publishes throttled progress, checks the digest, renames the file over the model in one step
// (an older copy stays in use and intact until then) and selects the model.
//
// Threads: the command runs on a runtime worker; the transfer, its file work and its events run on one
// blocking-pool thread. Transfers run one after another (a process-wide lock held for the whole run); the
// record of the download in progress (download_state.h) is only taken briefly inside it.

#include <string>

#include "common/error.h"
#include "records/transcript.h"
#include "transcription/transcription_env.h"

namespace pv::transcription {

inline constexpr std::string_view model_download_user_agent = "Vireoscope model manager";

// Progress events are at least this far apart, and the speed is the average over a window of at least
// the second value, so that the event rate does not follow the chunk rate of a fast connection.
inline constexpr std::chrono::milliseconds publication_interval{250};
inline constexpr std::chrono::milliseconds speed_window{500};

Result<records::TranscriptionModelStatus> download_transcription_model(const TranscriptionEnv& env,
                                                                       const std::string& model_id);

// The background task: the run, then the record cleared, the failure logged and sent, the new state sent.
void background_model_download(const TranscriptionEnv& env, const std::string& model_id);

// The download itself.
Status run_model_download(const TranscriptionEnv& env, const std::string& model_id);

// Removes the ".download" partials a killed program left beside the models; skipped while a transfer runs.
// Answers how many went.
size_t remove_stale_model_partials(const TranscriptionEnv& env);

}  // namespace pv::transcription
