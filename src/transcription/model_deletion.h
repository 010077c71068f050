#pragma once
// Deleting a downloaded model file; deleting the selected model also clears the selection. Runs on a
// runtime worker; the removal itself goes to the blocking pool. A download's partial file is left alone.

#include <string>

#include "common/error.h"
#include "records/transcript.h"
#include "transcription/transcription_env.h"

namespace pv::transcription {

Result<records::TranscriptionModelStatus> delete_transcription_model(const TranscriptionEnv& env,
                                                                     const std::string& model_id);

}  // namespace pv::transcription
