#pragma once
// The recording commands above the shell: start, pause and resume, status and stop. Each takes the recorder
// state and the services; the wiring in recording_commands/ hands them to the dispatcher.
//
// Threads: start_recording_blocking and stop_recording may block (first-frame wait, joins) and run on the
// runtime; set_recording_paused and get_recording_status return at once and run on the command thread.

#include "common/error.h"
#include "recorder/recording_session.h"
#include "recording_commands/recorder_services.h"
#include "records/recording.h"

namespace pv::recorder {

// Refuses a second start, resolves the target, starts the session and waits for its first frame; only then is
// the session stored, "recording-started" sent and the status answered. Every failure after the session began
// stops it and removes the project folder made for it (never a project that had been recorded before).
Result<records::RecordingStatus> start_recording_blocking(const records::RecordingConfig& config, RecorderState& state,
                                                          const RecorderServices& services);

// Pauses or resumes the running recording and sends "recording-pause-changed" with the new paused flag.
Result<records::RecordingStatus> set_recording_paused(RecorderState& state, const RecorderServices& services,
                                                      bool paused);

// The free-space rule first, then the resume.
Result<records::RecordingStatus> resume_recording(RecorderState& state, const RecorderServices& services);

// The running recording's status, or a not-recording status; never an error for a missing session.
Result<records::RecordingStatus> get_recording_status(RecorderState& state, const RecorderServices& services);

// Takes the session out, sends "recording-finalizing", runs the stop sequence on the blocking pool, saves the
// project and sends "recording-finalized" with the project folder. A failed finalisation keeps every file and
// marks the project interrupted.
Result<records::RecordingMetadata> stop_recording(RecorderState& state, const RecorderServices& services);

}  // namespace pv::recorder
