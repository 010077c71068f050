#pragma once
// The editor's reads of a finished (or interrupted) recording: the session row, the input events and the frame
// samples of the folder's events.db. Each call opens its own store handle, reads, and drops it; a missing
// events.db is reported and never created. Any thread (the dispatcher runs them on the command thread).
//
// Every failure is the reply text the front end shows; the store's "Query returned no rows" stays inside it,
// because the editor retries the metadata while the session row is not yet written.

#include <string>
#include <vector>

#include "common/error.h"
#include "projects/projects_env.h"
#include "records/recording.h"

namespace pv::recording_commands {

// Each checks `outputDir` by the project path rules (their texts come back unchanged), then reads the folder's
// events.db.

// The session row, with empty events and frame_events.
Result<records::RecordingMetadata> get_recording_metadata(const projects::ProjectsEnv& env,
                                                          const std::string& output_dir);

// The input events in time order.
Result<std::vector<records::InputEvent>> load_recording_events(const projects::ProjectsEnv& env,
                                                               const std::string& output_dir);

// The frame samples in frame order.
Result<std::vector<records::FrameEvent>> load_frame_events(const projects::ProjectsEnv& env,
                                                           const std::string& output_dir);

}  // namespace pv::recording_commands
