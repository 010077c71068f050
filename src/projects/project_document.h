#pragma once
// project.json: reading, the atomic replacement that never leaves a torn document, and the four commands that
// load and change a project from the front end.
//
// No lock guards a document: of two overlapping changes the later write wins. Any thread.

#include <filesystem>
#include <string>

#include "common/error.h"
#include "projects/project_records.h"
#include "projects/projects_env.h"

namespace pv::projects {

inline constexpr const char* project_file_name = "project.json";

// Reads folder/project.json; when only project.json.bak is there (a save was cut short between moving the old
// document aside and putting the new one in place) the backup is read instead.
Result<ProjectDocument> read_project_document(const std::filesystem::path& folder);
// Replaces folder/project.json through project.json.tmp (flushed to disk) and project.json.bak, creating the
// folder when needed. After success only project.json remains; after a failure the old document is in force.
// Writes within this process are serialised, so concurrent writers never mix their bytes.
Status write_project_document(const std::filesystem::path& folder, const ProjectDocument& document);

Result<ProjectDocument> load_project_document(const ProjectsEnv& env, const std::string& project_path);
Status set_project_open_state(const ProjectsEnv& env, const std::string& project_path, bool is_open);
// Stores the editor's state as given (null included), the duration when above 0 (else 0) and the time; the
// status stays as it was.
Result<ProjectDocument> save_project_editor_state(const ProjectsEnv& env, const std::string& project_path,
                                                  const EditorState& editor_state, double duration_seconds);
Result<ProjectDocument> rename_project(const ProjectsEnv& env, const std::string& project_path,
                                       const std::string& name);

// The name trimmed of Unicode white space at both ends, or the refusal text when it is empty, longer than 100
// code points or holds a control character.
Result<std::string> checked_project_name(const std::string& name);

// duration when it is a number above 0, else 0.
double stored_duration(double duration_seconds);

}  // namespace pv::projects
