#pragma once
// Plugs the transcription subsystem into the application: the transcript and model commands into the
// dispatcher, with the application's data folder, emit, log and runtime. Called once while the application
// is assembled, on the main thread, before the event loop runs.

#include "transcription/transcription_env.h"

namespace pv::commands {
class Dispatcher;
}
namespace pv::shell {
class App;
}

namespace pv::transcription {

// The environment of the running application.
TranscriptionEnv app_transcription_env(shell::App& app, runtime::Runtime& runtime);

// load/save_project_transcript, get_transcription_model_catalog, select/download/delete_transcription_model,
// and the TranscriptDocument reader of the save command's argument.
void register_transcription_commands(commands::Dispatcher& dispatcher, runtime::Runtime& runtime);

}  // namespace pv::transcription
