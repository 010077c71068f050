#pragma once
// Prepares the H.264 encoder once at start-up, off the main thread, so the first recording starts without the
// encoder's one-time set-up cost. Nothing waits for it and its outcome changes nothing else.

#include <filesystem>
#include <functional>

#include "common/error.h"

namespace pv::app {

// Opens and finalises a throw-away file without frames at `output`.
using PrepareEncoder = std::function<Status(const std::filesystem::path& output)>;

// The thread's body: writes `prepare.mp4` inside a new private temporary folder, removes the folder, and logs
// "[PERF] Recording encoder prepared" (elapsed_ms) or the warning "Could not prepare recording encoder: ...".
void encoder_warmup_thread(const PrepareEncoder& prepare);

// Starts the body on a new detached thread; the process panics with "failed to spawn thread" when no thread
// can be made.
void start_encoder_warmup(PrepareEncoder prepare);

}  // namespace pv::app
