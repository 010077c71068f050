#pragma once
// A project's speech turned into transcript.json: the command that checks the request and picks the audio,
// the model and the engine, and the worker that runs the engine on the blocking pool, writes the transcript
// and records the usage event. Progress reaches every window as "transcription-progress".
//
// transcribe_project may be called from any thread but a blocking-pool one (it waits for the worker there).

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "common/error.h"
#include "projects/projects_env.h"
#include "records/transcript.h"
#include "transcription/transcription_engine.h"
#include "transcription/transcription_env.h"

namespace pv::transcription {

// The project's audio: raw_audio.m4a, raw_audio.wav, then raw.mp4, the first whose metadata can be read
// (links followed) and that holds more than 64 bytes.
Result<std::filesystem::path> find_recording_audio(const std::filesystem::path& project_folder);

// The language trimmed of white space at both ends; "zh" when nothing is left.
std::string normalised_language(std::string_view language);

// The percent clamped to 0..100 and emitted as "transcription-progress" (a failed emit is ignored).
void emit_transcription_progress(const TranscriptionEnv& env, int32_t percent);

// The engine's segments as a document stamped with the model, the source and the time it started. Writes
// nothing.
Result<records::TranscriptDocument> run_local_transcription(const TranscriptionEngine& engine,
                                                            const TranscriptionInput& input);

// What the worker gets of the command.
struct TranscriptionJob {
  std::filesystem::path project_folder;
  std::shared_ptr<const TranscriptionEngine> engine;
  std::filesystem::path audio_path;
  std::filesystem::path model_path;
  std::string language;
  std::string engine_id;
  ProgressReporter progress;
};

// The worker's body: log, run, check and write the transcript, then record the usage event.
Result<records::TranscriptDocument> transcription_worker(const TranscriptionEnv& env, const TranscriptionJob& job);

// Picks the engine for an id; the default knows whisper_cpp alone. Tests put their own engines in.
using EngineChooser = std::function<std::shared_ptr<const TranscriptionEngine>(std::string_view engine_id)>;
std::shared_ptr<const TranscriptionEngine> default_engine(std::string_view engine_id);

// The command: every check in order, then the worker on the blocking pool, waited for.
Result<records::TranscriptDocument> transcribe_project(const TranscriptionEnv& env,
                                                       const projects::ProjectsEnv& projects_env,
                                                       const std::string& project_path,
                                                       const records::TranscriptionRequest& request,
                                                       const EngineChooser& choose_engine = default_engine);

}  // namespace pv::transcription
