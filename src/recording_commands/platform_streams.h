#pragma once
// The platform's threads behind a recording session: the input poller on its own X connection and the video
// capture thread with its back end. Kept apart so the session logic never sees the platform layer's types.
//
// Threads: the starters run on the start command's blocking thread.

#include "recorder/recording_session.h"

namespace pv::recording_commands {

recorder::StreamStarters platform_stream_starters();

}  // namespace pv::recording_commands
