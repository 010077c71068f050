#pragma once
// The setup hook and the window-event listener of the assembled application.
//
// Main thread only: the shell runs the hook once before its event loop and the listener for every window event.

#include "common/error.h"
#include "os/shell/app.h"

namespace pv::app {

// Opens the diagnostic log, logs the start line, starts usage reporting, records a foreground event when the
// main window has the focus, grants the asset protocol the recording folders, starts the encoder warm-up and
// shows the main window. Fails only when the asset protocol refuses a grant.
Status setup_hook(shell::App& app);

// Waits for the encoder warm-up thread, if one was started (after the event loop has ended).
void join_encoder_warmup();

// Records `app_foreground` (at most once a minute) when `main`, `camera`, `settings` or `crop-editor` gains the
// focus; ignores everything else.
void window_event_listener(shell::Window& window, const shell::WindowEvent& event);

}  // namespace pv::app
