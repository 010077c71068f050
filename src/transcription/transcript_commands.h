#pragma once
// The two commands on a project's transcript: load (none when the project has none) and save (checked before
// any path rule, returned unchanged). Both pass the project path rules first. Any thread.

#include <optional>
#include <string>

#include "common/error.h"
#include "projects/projects_env.h"
#include "records/transcript.h"

namespace pv::transcription {

Result<std::optional<records::TranscriptDocument>> load_project_transcript(const projects::ProjectsEnv& env,
                                                                           const std::string& project_path);
Result<records::TranscriptDocument> save_project_transcript(const projects::ProjectsEnv& env,
                                                            const std::string& project_path,
                                                            const records::TranscriptDocument& document);

}  // namespace pv::transcription
