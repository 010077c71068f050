#include "transcription/transcript_commands.h"

#include "projects/path_rules.h"
#include "transcription/transcript_document.h"

namespace pv::transcription {

Result<std::optional<records::TranscriptDocument>> load_project_transcript(const projects::ProjectsEnv& env,
                                                                           const std::string& project_path) {
  PV_TRY(auto folder, projects::resolve_project_folder(env, project_path));
  return read_project_transcript(folder);
}

Result<records::TranscriptDocument> save_project_transcript(const projects::ProjectsEnv& env,
                                                            const std::string& project_path,
                                                            const records::TranscriptDocument& document) {
  PV_TRY_STATUS(validate_transcript(document));
  PV_TRY(auto folder, projects::resolve_project_folder(env, project_path));
  PV_TRY_STATUS(write_transcript(folder, document));
  return document;
}

}  // namespace pv::transcription
