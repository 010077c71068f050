#pragma once
// The export and delivery commands on the dispatcher: the task `render_export_studio_video_cmd`, which frees
// its worker once the render task runs on the blocking pool; `cancel_export` and `open_folder`, both inline
// on the UI thread and neither blocking it (the one only sets the running export's flag, the other hands the
// file manager's request to a thread of its own and answers from there once it knows how it went); and the tasks
// `copy_export_file` and `drag_export_file` (the drag itself runs on the UI thread).
//
// Threads: register before the dispatcher runs; the operations run where the command table says.

#include "commands/dispatcher.h"
#include "export/command/export_command.h"
#include "runtime/runtime.h"

namespace pv::export_command {

// The program's export environment: the projects' path rules, events to every webview, usage events, the
// given render loop, the encoder tool's GIF conversion and the runtime's blocking pool.
ExportCommandEnv app_export_env(shell::App& app, runtime::Runtime& runtime, RenderLoop render_loop);

// The program passes zero_copy_render_loop(); tests pass a stand-in.
void register_export_commands(commands::Dispatcher& dispatcher, runtime::Runtime& runtime, RenderLoop render_loop);

}  // namespace pv::export_command
