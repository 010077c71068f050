#include "export/render/render_loop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "common/channel.h"
#include "common/guarded.h"
#include "common/recording_files.h"
#include "diagnostics/diagnostic_log.h"
#include "export/render/export_log.h"
#include "export/render/export_perf.h"
#include "export/rules/render_rules.h"
#include "export/rules/camera_state.h"
#include "export/rules/cursor_atlas.h"
#include "export/rules/cursor_path.h"
#include "export/rules/shortcut_tracks.h"
#include "export/rules/timeline.h"

namespace pv::export_render {

namespace {

using Clock = std::chrono::steady_clock;

void log_line(const std::string& text) { diagnostics::log_info(export_log_target, text); }

double seconds_since(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

bool cancelled(const ExportRenderParams& params) { return params.cancel_flag && params.cancel_flag->load(); }

Error cancelled_error() { return Error(pv::export_cancelled_text); }

// A decoder with its current frame and the one after it (absent at the end of the stream).
struct DecodedStream {
  std::unique_ptr<FrameSource> source;
  std::optional<SourceFrame> current, next;

  // Moves on while the next frame is due at `target`; true when another frame became current. Stamps are
  // rounded to whole 100-ns units by the decoder while the target is truncated, so a frame stamped one unit
  // after the target is due too (else a frame at 2/30 s, stamped 666,667, would first show at 5/60 s).
  Result<bool> advance_to(int64_t target) {
    bool moved = false;
    const int64_t due = target == std::numeric_limits<int64_t>::max() ? target : target + 1;
    while (next && next->timestamp <= due) {
      current = std::move(next);
      PV_TRY(next, source->read_frame());
      moved = true;
    }
    return moved;
  }
};

// Frames queued between two threads: enough to ride over a slow frame, few enough to keep memory small.
constexpr size_t pipeline_depth = 3;

struct DecodedJob {
  uint64_t index = 0;
  std::optional<SourceFrame> screen;  // a screen frame to upload (else the surface keeps the last one)
  std::optional<SourceFrame> camera;  // a camera frame to upload
  FrameDraw draw;
};

struct ComposedJob {
  uint64_t index = 0;
  os::gpu::TexturePtr frame;
  bool repeat = false;  // the same picture as the frame before
};

// Whether frames change with nothing but time (the animated gradient), so an unchanged frame is still drawn.
bool is_animated(const export_rules::RenderStyle& style) {
  return style.background_mode > 0.5f && style.background_mode <= 1.5f && style.gradient_animated > 0 &&
         style.gradient_speed != 0;
}

export_compositor::OverlayState overlay_from(const export_rules::OverlayFrameState& state) {
  export_compositor::OverlayState overlay;
  if (state.label) overlay.shortcut_label = std::string(*state.label);
  overlay.shortcut_opacity = state.opacity;
  overlay.click_x = state.click_x;
  overlay.click_y = state.click_y;
  overlay.click_progress = state.click_progress;
  overlay.click_kind = state.click_kind;
  return overlay;
}

// One export's render over a backend. Setup opens the decoders, the composer and the sink and works out what
// every frame needs; then decoding (with each frame's effects), composing and encoding run on three threads
// joined by two short queues; finalisation closes the encoder and runs the audio step.
//
// Threads: run() on the calling thread, which also composes (the composer's GL context is current there);
// decode_frames and encode_frames on a thread each. Setup's members are written before those threads start and
// only read while they run. A stage's failure is kept in `failure_` and aborts both queues, which stops all
// three; a cancel stops them at the next frame and the encoder is still finalized.
class ExportPipeline {
public:
  ExportPipeline(ExportBackend& backend, const std::filesystem::path& input_video,
                 const records::RecordingMetadata& metadata, const std::filesystem::path& composited_path,
                 const ExportRenderParams& params, const std::vector<records::CameraPathSample>& camera_path,
                 int32_t cursor_sync_offset_ms, const ExportProgressEmitter& progress)
      : backend_(backend),
        input_video_(input_video),
        metadata_(metadata),
        composited_path_(composited_path),
        params_(params),
        camera_path_(camera_path),
        cursor_sync_offset_ms_(cursor_sync_offset_ms),
        progress_(progress) {}

  Status run() {
    started_ = Clock::now();
    if (cancelled(params_)) return cancelled_error();
    log_line("Export pipeline starting (decode, compose, encode)...");
    PV_TRY_STATUS(set_up());
    PV_TRY_STATUS(render_frames());
    return finish();
  }

private:
  Status set_up();
  Status open_camera();
  Status render_frames();
  void decode_frames();
  void compose_frames();
  void encode_frames();
  Status finish();

  // A stage's failure: kept (the first one wins) and both queues aborted, so every stage stops.
  void fail(Error error) {
    failure_.keep(error);
    decoded_.receiver.abort();
    composed_.receiver.abort();
  }

  // The export's inputs, as run_export was given them.
  ExportBackend& backend_;
  const std::filesystem::path& input_video_;
  const records::RecordingMetadata& metadata_;
  const std::filesystem::path& composited_path_;
  const ExportRenderParams& params_;
  const std::vector<records::CameraPathSample>& camera_path_;
  const int32_t cursor_sync_offset_ms_;
  const ExportProgressEmitter& progress_;

  // What setup makes.
  Clock::time_point started_;
  std::unique_ptr<FrameComposer> composer_;
  DecodedStream screen_;
  std::optional<DecodedStream> camera_;
  bool camera_surface_ = false;
  std::filesystem::path temporary_video_;
  std::unique_ptr<FrameSink> sink_;
  export_rules::TrimRange trim_;
  export_rules::Timeline timeline_;
  uint32_t frame_rate_ = 1;
  uint64_t total_frames_ = 0;
  int64_t frame_duration_ = 0;
  uint32_t recording_rate_ = 1;
  std::vector<records::CameraPathSample> zoom_path_;
  std::vector<export_rules::SmoothedCursorSample> cursor_path_;
  export_rules::InputOverlayTracks tracks_;
  bool animated_ = false;

  // What the stages share while frames are made.
  std::optional<ExportPerf> perf_;  // made once setup is done, so its clock starts with the frames
  FirstFailure failure_;
  BoundedChannel<DecodedJob> decoded_ = make_bounded_channel<DecodedJob>(pipeline_depth);
  BoundedChannel<ComposedJob> composed_ = make_bounded_channel<ComposedJob>(pipeline_depth);
  std::atomic<uint64_t> frames_done_{0};
};

Status ExportPipeline::set_up() {
  export_compositor::GpuRendererConfig config;
  config.output_width = params_.output_width;
  config.output_height = params_.output_height;
  config.cursor_atlas = export_rules::cursor_atlas();
  config.background_image = params_.background_image;
  config.serif = params_.serif;
  auto composer_made = backend_.create_composer(std::move(config), params_.video_width, params_.video_height);
  if (!composer_made) return std::move(composer_made).error().context("Failed to initialize GPU renderer");
  composer_ = std::move(*composer_made);

  if (auto device = backend_.open_media_device(); !device)
    return std::move(device).error().context("Failed to create the GPU device of the compositor");

  {
    auto opened = backend_.open_video(screen_video_for(input_video_));
    if (!opened) return std::move(opened).error().context("Failed to open the video for decoding");
    screen_.source = std::move(*opened);
  }

  trim_ = export_rules::clamp_trim(params_.trim_start, params_.trim_end, metadata_.precise_duration);
  timeline_ =
      export_rules::build_export_timeline(trim_.start, trim_.end, params_.removed_segments, params_.speed_segments);
  if (timeline_.empty()) return Error(export_rules::kEmptyTimelineText);
  const double output_duration = export_rules::timeline_duration(timeline_);
  frame_rate_ = std::max<uint32_t>(params_.frame_rate, 1);
  total_frames_ = export_rules::export_frame_count(output_duration, frame_rate_);
  log_line(fmt::format("Decoder: {}x{}, trim={:.2f}s..{:.2f}s, edited={:.2f}s, ~{} output frames",
                       screen_.source->width(), screen_.source->height(), trim_.start, trim_.end, output_duration,
                       total_frames_));

  PV_TRY_STATUS(open_camera());

  temporary_video_ = temporary_video_for(composited_path_);
  const uint32_t bitrate = export_rules::export_bitrate(
      params_.encoder_preset ? std::optional<uint32_t>(params_.encoder_preset->average_bitrate_mbps) : std::nullopt);
  log_line(fmt::format("H.264 export (libx264): {}x{} @ {}fps, target bitrate={}Mbps", params_.output_width,
                       params_.output_height, frame_rate_, static_cast<double>(bitrate) / 1'000'000.0));
  auto sink_made =
      backend_.create_sink(temporary_video_, params_.output_width, params_.output_height, frame_rate_, bitrate);
  if (!sink_made) return std::move(sink_made).error().context("Failed to create the H.264 encoder");
  sink_ = std::move(*sink_made);

  if (auto prepared = composer_->prepare_screen_surface(screen_.source->width(), screen_.source->height()); !prepared)
    return std::move(prepared).error().context("Failed to pre-allocate shared input surface");
  camera_surface_ = camera_ && composer_->prepare_camera_surface(camera_->source->width(), camera_->source->height());
  if (auto prepared = composer_->prepare_output_surface(); !prepared)
    return std::move(prepared).error().context("Failed to allocate encoder frame surface");

  zoom_path_ = camera_path_;
  std::stable_sort(zoom_path_.begin(), zoom_path_.end(),
                   [](const auto& a, const auto& b) { return std::strong_order(a.timestamp, b.timestamp) < 0; });
  recording_rate_ = std::max<uint32_t>(metadata_.frame_rate, 1);
  cursor_path_ = export_rules::smooth_cursor_path(metadata_.frame_events, recording_rate_, params_.cursor_smoothing,
                                                  params_.cursor_hide_when_idle);
  tracks_ = export_rules::format_shortcut_label(metadata_);
  log_line(fmt::format("Rendering {} frames (synchronous pipeline)...", total_frames_));
  frame_duration_ = 10'000'000 / static_cast<int64_t>(frame_rate_);

  PV_TRY(screen_.current, screen_.source->read_frame());
  if (!screen_.current) return Error("Decoder returned no video frames");
  PV_TRY(screen_.next, screen_.source->read_frame());

  diagnostics::log_info(
      export_perf_target,
      fmt::format("export_perf scope=setup elapsed_s={:.3f} output={}x{} output_fps={} frames={} background_mode={} "
                  "blur_amount={} motion_blur={}",
                  seconds_since(started_), params_.output_width, params_.output_height, frame_rate_, total_frames_,
                  params_.style.background_mode, params_.style.blur_amount, params_.motion_blur));
  perf_.emplace();
  animated_ = is_animated(params_.style);
  return ok();
}

// The camera's decoder, when the export has a camera video; one that does not open leaves the camera out.
Status ExportPipeline::open_camera() {
  if (!params_.camera_video) return ok();
  auto opened = backend_.open_video(*params_.camera_video);
  if (!opened) {
    diagnostics::log_warn(export_log_target,
                          fmt::format("Failed to open camera video: {}", opened.error().to_string()));
    return ok();
  }
  camera_.emplace();
  camera_->source = std::move(*opened);
  log_line(fmt::format("Camera decoder initialized: {}x{}", camera_->source->width(), camera_->source->height()));
  PV_TRY(camera_->current, camera_->source->read_frame());
  PV_TRY(camera_->next, camera_->source->read_frame());
  return ok();
}

Status ExportPipeline::render_frames() {
  {
    auto decoder_thread = spawn_thread("export decode", [this] { decode_frames(); });
    if (!decoder_thread) return std::move(decoder_thread).error();
    auto encoder_thread = spawn_thread("export encode", [this] { encode_frames(); });
    if (!encoder_thread) {
      decoded_.receiver.abort();
      return std::move(encoder_thread).error();
    }
    compose_frames();
  }  // both threads joined here
  if (auto first = failure_.first()) return *first;
  return ok();
}

// Stage 1: each output frame's source time, the screen and camera frames due then, and everything drawn on
// them (zoom, cursor, overlays, subtitle).
void ExportPipeline::decode_frames() {
  PerfLap lap(*perf_);
  const float recording_fps = static_cast<float>(recording_rate_);
  bool frame_unchanged = false;
  bool camera_uploaded = false;
  for (uint64_t i = 0; i < total_frames_; ++i) {
    lap.start();
    if (cancelled(params_)) break;
    const double t_out = static_cast<double>(i) / static_cast<double>(frame_rate_);
    const std::optional<double> source_time = export_rules::source_time_at(t_out, timeline_);
    if (!source_time) break;
    const double t = *source_time;
    DecodedJob job;
    job.index = i;
    auto screen_moved = screen_.advance_to(export_rules::seconds_to_100ns(t));
    if (!screen_moved) return fail(std::move(screen_moved).error());
    if (*screen_moved) frame_unchanged = false;
    if (!frame_unchanged) job.screen = screen_.current;
    lap.mark_stage(PerfStage::decode);

    FrameDraw& draw = job.draw;
    draw.zoom = export_rules::camera_state_at(t, zoom_path_);
    draw.zoom_previous =
        export_rules::camera_state_at(std::max(t - params_.motion_blur_strength / 60.0, 0.0), zoom_path_);
    draw.zoom_motion_blur = params_.motion_blur;
    const uint64_t k = export_rules::cursor_frame_index(t, cursor_sync_offset_ms_, recording_rate_);
    const auto c = export_rules::cursor_state_at(metadata_, cursor_path_, t, k, cursor_sync_offset_ms_);
    const auto c_prev = export_rules::cursor_state_at(metadata_, cursor_path_, std::max(t - 1.0 / recording_rate_, 0.0),
                                                      k == 0 ? 0 : k - 1, cursor_sync_offset_ms_);
    draw.cursor = export_compositor::CursorDraw{
        c.x, c.y, params_.render_cursor, c.opacity, static_cast<float>(params_.cursor_scale), c.shape};
    draw.cursor_previous_x = c_prev.x;
    draw.cursor_previous_y = c_prev.y;
    draw.recording_fps = recording_fps;
    draw.cursor_blur_strength =
        params_.motion_blur && c_prev.shape == c.shape && c_prev.opacity > 0 ? params_.motion_blur_strength : 0.0f;
    draw.overlay =
        overlay_from(export_rules::shortcut_overlay_opacity(tracks_, t, params_.click_effect, params_.show_shortcuts));
    draw.subtitle = export_rules::active_subtitle(params_.subtitle_cues, t, params_.subtitle_style);
    lap.mark_stage(PerfStage::effects);

    if (camera_) {
      auto camera_moved = camera_->advance_to(export_rules::seconds_to_100ns(t - params_.camera_start));
      if (!camera_moved) return fail(std::move(camera_moved).error());
      if ((*camera_moved || !camera_uploaded) && camera_->current && camera_surface_) {
        job.camera = camera_->current;
        camera_uploaded = true;
      }
      if (camera_->current && camera_surface_) {
        const auto size = composer_->camera_surface_size();
        draw.camera_aspect =
            size ? static_cast<float>(size->first) / static_cast<float>(std::max(size->second, 1u)) : 1.0f;
        draw.camera_shown = camera_uploaded;
      }
    }
    lap.mark_stage(PerfStage::camera_decode_copy);
    if (!decoded_.sender.send(std::move(job))) return;
    frame_unchanged = true;
  }
  decoded_.sender.close();
}

// Stage 2, on the composer's thread: uploads the new frames and draws; a frame with nothing new and nothing
// moving is not drawn again, the encoder repeats its last picture.
void ExportPipeline::compose_frames() {
  PerfLap lap(*perf_);
  std::optional<FrameDraw> previous;
  os::gpu::TexturePtr last;
  while (auto job = decoded_.receiver.receive()) {
    lap.start();
    if (job->index < 3) log_line(fmt::format("[frame {}] updating input surface...", job->index));
    if (job->screen) {
      if (Status uploaded = composer_->upload_screen(*job->screen); !uploaded) return fail(std::move(uploaded).error());
    }
    lap.mark_stage(PerfStage::input_copy);
    if (job->camera) {
      if (Status uploaded = composer_->upload_camera(*job->camera); !uploaded) return fail(std::move(uploaded).error());
    }
    lap.mark_stage(PerfStage::camera_decode_copy);
    lap.mark_stage(PerfStage::surface);
    const bool repeat = last && !job->screen && !job->camera && !animated_ && previous == job->draw;
    if (!repeat) {
      if (job->index < 3) log_line(fmt::format("[frame {}] GPU render...", job->index));
      if (Status rendered = composer_->render(job->draw, params_.style); !rendered)
        return fail(std::move(rendered).error());
      lap.mark_stage(PerfStage::render_submit);
      auto frame = composer_->finish_frame();
      if (!frame) return fail(std::move(frame).error());
      last = std::move(*frame);
      lap.mark_stage(PerfStage::gpu_wait);
    }
    previous = std::move(job->draw);
    if (!composed_.sender.send(ComposedJob{job->index, last, repeat})) return;
  }
  composed_.sender.close();
}

// Stage 3: each composed frame into the sink at its stamp, and the progress every 30 frames.
void ExportPipeline::encode_frames() {
  PerfLap lap(*perf_);
  ExportPerf& perf = *perf_;
  while (auto job = composed_.receiver.receive()) {
    lap.start();
    if (cancelled(params_)) {
      decoded_.receiver.abort();
      composed_.receiver.abort();
      return;
    }
    if (job->index < 3) log_line(fmt::format("[frame {}] GPU done, encoding...", job->index));
    std::chrono::nanoseconds write_time{};
    Status written = sink_->write(job->frame, static_cast<int64_t>(job->index) * frame_duration_, frame_duration_,
                                  job->repeat, perf.enabled() ? &write_time : nullptr);
    if (!written) return fail(std::move(written).error());
    if (perf.enabled()) perf.add_write_sample(write_time);
    lap.mark_stage(PerfStage::encode_submit);
    lap.mark_stage(PerfStage::flush);
    const uint64_t done = frames_done_.fetch_add(1) + 1;
    if (done % 30 == 0 || done == total_frames_) {
      const double percent =
          static_cast<double>(done) / static_cast<double>(std::max<uint64_t>(total_frames_, 1)) * 100.0;
      emit_export_progress(progress_, std::min(percent, 99.0));
    }
    perf.frame_done(total_frames_);
  }
}

// Finalisation: the encoder closed, the audio muxed in, the silent video removed, progress 100.
Status ExportPipeline::finish() {
  const uint64_t frames_encoded = frames_done_.load();
  perf_->report_total(total_frames_);
  log_line(fmt::format("Render complete: {} frames, finalizing encoder...", frames_encoded));
  const auto finalize_started = Clock::now();
  Status finalized = sink_->finalize();
  diagnostics::log_info(export_perf_target, fmt::format("export_perf scope=finalize elapsed_s={:.3f} success={}",
                                                        seconds_since(finalize_started), finalized.has_value()));
  if (!finalized) return std::move(finalized).error().context("Failed to finalize encoder");
  if (cancelled(params_)) return cancelled_error();
  log_line("Encoder finalized, muxing audio...");

  export_tools::ExportAudioJob job;
  job.audio_source = input_video_;
  job.temporary_video = temporary_video_;
  job.composited = composited_path_;
  job.trim_start = trim_.start;
  job.trim_end = trim_.end;
  export_rules::copy_edited_pieces(params_, job);
  job.clicks = tracks_.clicks;
  job.click_sound = params_.click_sound;
  job.audio_volume = params_.audio_volume;
  static const ExportCancelFlag never_cancelled{false};
  const auto mux_started = Clock::now();
  Status muxed = backend_.finish_audio(job, params_.cancel_flag ? *params_.cancel_flag : never_cancelled);
  diagnostics::log_info(export_perf_target, fmt::format("export_perf scope=audio_mux elapsed_s={:.3f} success={}",
                                                        seconds_since(mux_started), muxed.has_value()));
  if (!muxed) return muxed;

  std::error_code ignored;
  std::filesystem::remove(temporary_video_, ignored);
  emit_export_progress(progress_, 100.0);
  log_line(fmt::format("Export pipeline complete: {}", composited_path_.string()));
  const double elapsed = seconds_since(started_);
  diagnostics::log_info(
      export_perf_target,
      fmt::format("export_perf scope=export_total frames={} elapsed_s={:.3f} fps={:.2f}", frames_encoded, elapsed,
                  static_cast<double>(frames_encoded) / std::max(elapsed, std::numeric_limits<double>::epsilon())));
  return ok();
}

}  // namespace

std::filesystem::path screen_video_for(const std::filesystem::path& input_video) {
  std::error_code ec;
  auto raw = input_video.parent_path() / recording_files::capture_video;
  if (std::filesystem::exists(raw, ec)) return raw;
  return input_video;
}

std::filesystem::path temporary_video_for(const std::filesystem::path& composited_path) {
  auto path = composited_path;
  path.replace_extension("temp.mp4");
  return path;
}

Status run_export(ExportBackend& backend, const std::filesystem::path& input_video,
                  const records::RecordingMetadata& metadata, const std::filesystem::path& composited_path,
                  const ExportRenderParams& params, const std::vector<records::CameraPathSample>& camera_path,
                  int32_t cursor_sync_offset_ms, const ExportProgressEmitter& progress) {
  return ExportPipeline(backend, input_video, metadata, composited_path, params, camera_path, cursor_sync_offset_ms,
                        progress)
      .run();
}

}  // namespace pv::export_render
