#include "transcription/transcription_run.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "common/guarded.h"
#include "common/recording_files.h"
#include "common/utf8.h"
#include "json/json.h"
#include "projects/path_rules.h"
#include "runtime/runtime.h"
#include "transcription/model_store.h"
#include "transcription/recognizer_segments.h"
#include "transcription/texts.h"
#include "transcription/transcript_document.h"

namespace pv::transcription {

namespace fs = std::filesystem;

namespace {

// Audio files a recording leaves, in the order they are preferred.
constexpr const char* audio_candidates[] = {recording_files::microphone_audio_aac, recording_files::microphone_audio,
                                            recording_files::final_video};
// A file this short holds no audio, only the start of a container.
constexpr uintmax_t min_audio_bytes = 65;
constexpr std::string_view default_language = "zh";
constexpr std::string_view fallback_model_name = "local-model";
constexpr std::string_view fallback_source_name = "recording-audio";

// The final component of a path as text, or the fallback when there is none or it is not UTF-8.
std::string final_component(const fs::path& path, std::string_view fallback) {
  std::string name = path.filename().string();
  if (name.empty() || name == "." || name == ".." || utf8_error(name)) return std::string(fallback);
  return name;
}

int64_t unix_now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

Result<fs::path> find_recording_audio(const fs::path& project_folder) {
  for (const char* name : audio_candidates) {
    std::error_code error;
    const fs::path candidate = project_folder / name;
    const uintmax_t size = fs::file_size(candidate, error);  // follows links; fails on a folder
    if (!error && size >= min_audio_bytes) return candidate;
  }
  return Error(std::string(texts::no_recording_audio));
}

std::string normalised_language(std::string_view language) {
  std::string trimmed = trim_white_space(language);
  return trimmed.empty() ? std::string(default_language) : trimmed;
}

void emit_transcription_progress(const TranscriptionEnv& env, int32_t percent) {
  records::TranscriptionProgress progress{std::clamp(percent, 0, 100)};
  if (env.emit) (void)env.emit(std::string(texts::event_transcription_progress), json::to_compact(progress));
}

Result<records::TranscriptDocument> run_local_transcription(const TranscriptionEngine& engine,
                                                            const TranscriptionInput& input) {
  records::TranscriptDocument document;
  document.schema_version = 1;
  document.model_name = final_component(input.model_path, fallback_model_name);
  document.source_name = final_component(input.audio_path, fallback_source_name);
  document.engine_id = engine.id();
  document.language = input.language;
  document.created_at_ms = unix_now_ms();
  PV_TRY(document.segments, engine.transcribe(input));
  return document;
}

Result<records::TranscriptDocument> transcription_worker(const TranscriptionEnv& env, const TranscriptionJob& job) {
  if (env.log_transcription_start) env.log_transcription_start(job.engine_id, job.audio_path, job.model_path);
  const TranscriptionInput input{job.audio_path, job.model_path, job.language, job.progress};
  PV_TRY(records::TranscriptDocument document, run_local_transcription(*job.engine, input));
  // A transcript the next load would refuse is never written.
  PV_TRY_STATUS(validate_transcript(document));
  PV_TRY_STATUS(write_transcript(job.project_folder, document));
  if (env.record_usage_event) env.record_usage_event(texts::usage_transcription_completed);
  return document;
}

std::shared_ptr<const TranscriptionEngine> default_engine(std::string_view engine_id) {
  if (engine_id == whisper_cpp_engine_id) return std::make_shared<WhisperCppEngine>();
  return nullptr;
}

Result<records::TranscriptDocument> transcribe_project(const TranscriptionEnv& env,
                                                       const projects::ProjectsEnv& projects_env,
                                                       const std::string& project_path,
                                                       const records::TranscriptionRequest& request,
                                                       const EngineChooser& choose_engine) {
  // The recogniser takes the language as a C string: a NUL inside would silently cut it.
  if (request.language.find('\0') != std::string::npos) return Error(std::string(texts::language_has_nul));
  PV_TRY(fs::path root, projects::validate_project_path(projects_env, project_path));
  PV_TRY(fs::path folder, projects::resolve_project_dir(root, project_path));
  PV_TRY(fs::path audio, find_recording_audio(folder));
  PV_TRY(fs::path model, resolve_selected_model(env, request.engine_id));
  std::string language = normalised_language(request.language);
  std::shared_ptr<const TranscriptionEngine> engine = choose_engine(request.engine_id);
  if (!engine) return Error(texts::fill(texts::unsupported_engine, request.engine_id));

  TranscriptionJob job;
  job.project_folder = folder;
  job.engine_id = engine->id();
  job.engine = std::move(engine);
  job.audio_path = std::move(audio);
  job.model_path = std::move(model);
  job.language = std::move(language);
  job.progress = std::make_shared<const std::function<void(int32_t)>>(
      [env](int32_t percent) { emit_transcription_progress(env, percent); });

  auto work = [&env, job = std::move(job)]() -> Result<records::TranscriptDocument> {
    try {
      return transcription_worker(env, job);
    } catch (...) {
      return Error(texts::fill(texts::worker_failed, current_exception_text()));
    }
  };
  if (!env.runtime) return work();
  try {
    return env.runtime->run_blocking(std::move(work));
  } catch (...) {
    return Error(texts::fill(texts::worker_failed, current_exception_text()));
  }
}

}  // namespace pv::transcription
