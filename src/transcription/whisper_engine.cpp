#include <whisper.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "diagnostics/diagnostic_log.h"
#include "ffmpeg/encoder_probe.h"
#include "ffmpeg/ffmpeg_path.h"
#include "os/cpu/cores.h"
#include "os/process/process.h"
#include "transcription/openmp_wait_policy.h"
#include "transcription/prepared_audio.h"
#include "transcription/recognizer_segments.h"
#include "transcription/recognizer_threads.h"
#include "transcription/texts.h"
#include "transcription/transcription_engine.h"

namespace pv::transcription {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view whisper_log_target = "vireoscope_lib::transcription::whisper";
// Whisper's alignment heads need this much scratch memory when they are ever switched on; kept as the
// library's documented size so the context is made the same way on every run.
constexpr size_t dtw_scratch_bytes = 128ull * 1024 * 1024;

// Whisper writes its log in pieces that end with a line break; each thread gathers its own line. The last
// error line of the thread is the reason a failed load or run reports.
thread_local std::string pending_line;
thread_local std::string last_error_line;

void whisper_log_line(ggml_log_level level, const char* text, void*) {
  static thread_local ggml_log_level line_level = GGML_LOG_LEVEL_INFO;
  if (level != GGML_LOG_LEVEL_CONT) line_level = level;
  pending_line += text ? text : "";
  if (pending_line.empty() || pending_line.back() != '\n') return;
  pending_line.pop_back();
  switch (line_level) {
    case GGML_LOG_LEVEL_ERROR:
      last_error_line = pending_line;
      diagnostics::log_error(whisper_log_target, pending_line);
      break;
    case GGML_LOG_LEVEL_WARN:
      diagnostics::log_warn(whisper_log_target, pending_line);
      break;
    default:
      diagnostics::log_debug(whisper_log_target, pending_line);
      break;
  }
  pending_line.clear();
}

// The reason of the latest failure on this thread, or the fallback when whisper said nothing.
std::string whisper_reason(std::string_view fallback) {
  std::string reason = last_error_line.empty() ? std::string(fallback) : last_error_line;
  last_error_line.clear();
  return reason;
}

int64_t unix_now_ns() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return ns < 0 ? 0 : ns;
}

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// Releases the state, then the context, on every path.
struct WhisperRun {
  whisper_context* context = nullptr;
  whisper_state* state = nullptr;
  ~WhisperRun() {
    if (state) whisper_free_state(state);
    if (context) whisper_free(context);
  }
};

void report_progress(whisper_context*, whisper_state*, int progress, void* user_data) {
  const auto& reporter = *static_cast<const ProgressReporter*>(user_data);
  (*reporter)(progress);
}

// The recogniser's segment at an index of a finished run.
RecognizerSegment read_whisper_segment(whisper_state* state, int index) {
  RecognizerSegment segment;
  if (const char* text = whisper_full_get_segment_text_from_state(state, index)) segment.text = text;
  segment.t0 = whisper_full_get_segment_t0_from_state(state, index);
  segment.t1 = whisper_full_get_segment_t1_from_state(state, index);
  return segment;
}

}  // namespace

void route_whisper_log() {
  static std::once_flag once;
  std::call_once(once, [] { whisper_log_set(whisper_log_line, nullptr); });
}

PreparedAudioFile::PreparedAudioFile(PreparedAudioFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}

PreparedAudioFile::~PreparedAudioFile() {
  if (!path_.empty()) remove_quietly(path_);
}

Result<std::vector<float>> prepare_recording_samples(const fs::path& audio_path, PreparedAudioFile& file) {
  const fs::path folder = audio_path.parent_path();
  if (folder.empty()) return Error(std::string(texts::no_parent_directory));
  const fs::path prepared = prepared_audio_path(folder, unix_now_ns());

  os::SpawnOptions options;
  options.argv.push_back(ffmpeg::ffmpeg_path().string());
  for (auto& argument : prepare_audio_arguments(audio_path, prepared)) options.argv.push_back(std::move(argument));
  options.stdin_mode = os::Stdio::null;
  options.stdout_mode = os::Stdio::pipe;
  options.stderr_mode = os::Stdio::pipe;
  auto child = os::ChildProcess::spawn(std::move(options));
  if (!child) return Error(texts::fill(texts::prepare_audio, child.error().to_string()));
  auto status = child->wait();
  if (!status || !status->success()) {
    remove_quietly(prepared);
    const std::string detail = status ? ffmpeg::lossy_utf8(child->stderr_text()) : status.error().to_string();
    return Error(texts::fill(texts::prepare_audio, detail));
  }
  file = PreparedAudioFile(prepared);  // from here on the file goes with its owner

  auto wav = read_wav_file(prepared);
  if (!wav) return Error(texts::fill(texts::read_prepared_audio, wav.error().to_string()));
  if (!wav->format.is_prepared()) return Error(std::string(texts::prepared_format));
  auto samples = decode_prepared_samples(wav->data);
  if (!samples) return Error(texts::fill(texts::decode_prepared_audio, samples.error().to_string()));
  if (samples->empty()) return Error(std::string(texts::no_transcribable_audio));
  return samples;
}

Result<std::vector<records::TranscriptSegment>> WhisperCppEngine::transcribe(const TranscriptionInput& input) const {
  route_whisper_log();
  if (input.language.find('\0') != std::string::npos) return Error(std::string(texts::language_has_nul));
  PreparedAudioFile prepared;  // declared first: removed after the recogniser and the samples are gone
  PV_TRY(std::vector<float> samples, prepare_recording_samples(input.audio_path, prepared));

  whisper_context_params context_params = whisper_context_default_params();
  context_params.use_gpu = true;
  context_params.flash_attn = false;
  context_params.gpu_device = 0;
  context_params.dtw_token_timestamps = false;
  context_params.dtw_aheads_preset = WHISPER_AHEADS_NONE;
  context_params.dtw_aheads = {0, nullptr};
  context_params.dtw_mem_size = dtw_scratch_bytes;

  WhisperRun run;
  last_error_line.clear();
  const std::string model_path = ffmpeg::lossy_utf8(input.model_path.string());
  run.context = whisper_init_from_file_with_params_no_state(model_path.c_str(), context_params);
  if (!run.context) {
    return Error(
        texts::fill(texts::load_whisper_model, whisper_reason("the file is not a model whisper.cpp can load")));
  }
  run.state = whisper_init_state(run.context);
  if (!run.state) return Error(texts::fill(texts::initialize_whisper, whisper_reason("no decoding state was made")));

  whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
  params.greedy.best_of = 1;
  const std::string language = input.language;  // lives until the run ends
  params.language = language.c_str();
  params.translate = false;
  params.no_timestamps = false;
  params.print_special = false;
  params.print_progress = false;
  params.print_realtime = false;
  params.suppress_blank = true;
  params.n_threads = recognizer_threads(os::usable_cores());
  diagnostics::log_info(whisper_log_target, "recognising",
                        {diagnostics::field("threads", params.n_threads),
                         diagnostics::field("openmp_wait_policy", openmp_wait_policy())});
  if (input.progress) {
    params.progress_callback = report_progress;
    params.progress_callback_user_data = const_cast<ProgressReporter*>(&input.progress);
  }

  const int result =
      whisper_full_with_state(run.context, run.state, params, samples.data(), static_cast<int>(samples.size()));
  if (result != 0) {
    return Error(texts::fill(texts::whisper_failed, whisper_reason("whisper.cpp returned " + std::to_string(result))));
  }
  whisper_state* state = run.state;
  return collect_transcript_segments(
      whisper_full_n_segments_from_state(state), [state](int index) { return read_whisper_segment(state, index); },
      audio_length_ms(samples.size(), prepared_sample_rate));
}

}  // namespace pv::transcription
