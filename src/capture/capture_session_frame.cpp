#include "capture/capture_session_frame.h"

#include <spdlog/spdlog.h>

#include "audio_capture/audio_capture.h"
#include "audio_capture/audio_mux.h"
#include "audio_capture/sync_marks.h"

namespace pv::capture {
namespace {

class BlindPointerSampler final : public PointerSampler {
public:
  std::optional<os::PointerPosition> position() override { return std::nullopt; }
  CursorType cursor_shape() override { return CursorType::arrow; }
};

}  // namespace

std::unique_ptr<PointerSampler> blind_pointer_sampler() { return std::make_unique<BlindPointerSampler>(); }

std::unique_ptr<PointerSampler> pointer_sampler_or_blind() {
  auto sampler = open_pointer_sampler();
  if (!sampler) return blind_pointer_sampler();
  return std::move(*sampler);
}

BackendTickerInputs take_ticker_inputs(VideoCaptureParams& params) {
  return BackendTickerInputs{params.config.frame_rate, OverdueTicks::fill, params.shared,
                             std::move(params.first_frame_sender), std::move(params.config.frame_event_sender)};
}

TickerReport run_backend_ticker(BackendTickerInputs& in, const char* first_frame_line,
                                const LatestFrameWriter& write_latest) {
  std::unique_ptr<PointerSampler> sampler = in.open_sampler ? in.open_sampler() : pointer_sampler_or_blind();
  SystemTickerClock clock;
  TickerInputs ticker;
  ticker.frame_rate = in.frame_rate;
  ticker.overdue = in.overdue;
  ticker.shared = in.shared.get();
  ticker.first_frame_sender = std::move(in.first_frame_sender);
  ticker.frame_event_sender = in.frame_event_sender ? &*in.frame_event_sender : nullptr;
  ticker.sampler = sampler.get();
  ticker.clock = &clock;
  ticker.first_frame_line = first_frame_line;
  ticker.queued_frames = in.queued_frames;
  ticker.use_faster_preset = in.use_faster_preset;
  return run_encoder_ticker(ticker, write_latest);
}

bool file_attributes_readable(const std::filesystem::path& path) {
  std::error_code ec;
  (void)std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(path, ec);
}

Result<CaptureOutcome> run_backend_session(BackendSession& s) {
  VideoCaptureParams& params = *s.params;
  const CaptureConfig& config = params.config;
  RecordingShared& shared = *params.shared;
  FirstFailure& failure = *params.failure;
  // Media time 0 goes on disk as the audio sources' first samples do: a take the program never stopped is
  // lined up from them at a later start.
  if (Status marked =
          audio_capture::write_sync_value(config.output_dir, audio_capture::frame_rate_mark, config.frame_rate);
      !marked)
    spdlog::warn("{}", marked.error().to_string());
  shared.first_frame.mark_media_zero_with([folder = config.output_dir](std::chrono::steady_clock::time_point t) {
    if (Status marked = audio_capture::write_sync_mark(folder, audio_capture::video_start_mark, t); !marked)
      spdlog::warn("{}", marked.error().to_string());
  });
  PV_TRY_STATUS(s.start_capture());
  auto audio = audio_capture::start_audio_capture(config.audio_enabled, config.mic_enabled, config.output_dir,
                                                  stop_flag_of(params.shared), pause_clock_of(params.shared),
                                                  config.audio_sources);
  if (!audio) {
    shared.stop.store(true, std::memory_order_release);  // the audio start set it too
    s.stop_capture();
    return std::move(audio).error();
  }
  auto encoder = spawn_thread("encoder", [&s, &failure] { failure.keep(run_guarded("Encoder thread", s.encode)); });
  if (!encoder) {
    shared.stop.store(true, std::memory_order_release);
    s.stop_capture();
    if (*audio) (void)audio_capture::join_audio_capture(std::move(**audio));
    return std::move(encoder).error();
  }

  if (params.wait_for_stop) params.wait_for_stop();
  shared.stop.store(true, std::memory_order_release);
  s.stop_capture();
  encoder->join();

  if (!file_attributes_readable(s.video_path)) {
    if (auto failed = failure.first()) return *failed;
    return Error(s.missing_video_text + s.video_path.string());
  }
  // A failed recording is still muxed: the user keeps as much of it as was written.
  auto muxed = audio_capture::mux_recording_audio(
      s.video_path, config.output_dir, std::move(*audio),
      audio_capture::VideoTiming{shared.first_frame.media_zero(), config.frame_rate});
  if (auto failed = failure.first()) return *failed;
  if (!muxed) return std::move(muxed).error();
  const uint64_t frames = shared.frames.load();
  spdlog::info("{}Recording completed: {} frames = {:.2f}s @ {}fps, saved to {}", s.log_prefix, frames,
               static_cast<double>(frames) / config.frame_rate, config.frame_rate, muxed->final_path.string());
  return CaptureOutcome{muxed->final_path, std::move(muxed->warnings)};
}

}  // namespace pv::capture
