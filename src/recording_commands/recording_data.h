#pragma once
// The editor's reads of a finished (or interrupted) recording: the session row, the input events and the frame
// samples of the folder's events.db. Each call opens its own store handle, reads, and drops it; a missing
// events.db is reported and never created. Any thread (the dispatcher runs them on the command thread).
//
// Every failure is the reply text the front end shows; the store's "Query returned no rows" stays inside it,
// because the editor retries the metadata while the session row is not yet written.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/error.h"
#include "records/recording.h"

namespace pv::recording_commands {

// Turns the front end's `outputDir` into the recording folder to read, or fails with the rule's own text.
using RecordingDirResolver = std::function<Result<std::filesystem::path>(const std::string& output_dir)>;

// The plain rule until the project path rules are wired in: an absolute path naming an existing folder.
Result<std::filesystem::path> require_existing_absolute_dir(const std::string& output_dir);

// The session row, with empty events and frame_events.
Result<records::RecordingMetadata> get_recording_metadata(
    const std::string& output_dir, const RecordingDirResolver& resolve_dir = require_existing_absolute_dir);

// The input events in time order.
Result<std::vector<records::InputEvent>> load_recording_events(
    const std::string& output_dir, const RecordingDirResolver& resolve_dir = require_existing_absolute_dir);

// The frame samples in frame order.
Result<std::vector<records::FrameEvent>> load_frame_events(
    const std::string& output_dir, const RecordingDirResolver& resolve_dir = require_existing_absolute_dir);

}  // namespace pv::recording_commands
