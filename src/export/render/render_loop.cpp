#include "export/render/render_loop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "common/guarded.h"
#include "diagnostics/diagnostic_log.h"
#include "export/render/bounded_queue.h"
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

double seconds_since(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

bool cancelled(const ExportRenderParams& params) {
  return params.cancel_flag && params.cancel_flag->load();
}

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

}  // namespace

std::filesystem::path screen_video_for(const std::filesystem::path& input_video) {
  std::error_code ec;
  auto raw = input_video.parent_path() / "raw_video.mp4";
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
  // Setup.
  const auto started = Clock::now();
  if (cancelled(params)) return cancelled_error();
  log_line("Export pipeline starting (decode, compose, encode)...");

  export_compositor::GpuRendererConfig config;
  config.output_width = params.output_width;
  config.output_height = params.output_height;
  config.cursor_atlas = export_rules::cursor_atlas();
  config.background_image = params.background_image;
  config.serif = params.serif;
  auto composer_made = backend.create_composer(std::move(config), params.video_width, params.video_height);
  if (!composer_made) return std::move(composer_made).error().context("Failed to initialize GPU renderer");
  std::unique_ptr<FrameComposer> composer = std::move(*composer_made);

  if (auto device = backend.open_media_device(); !device)
    return std::move(device).error().context("Failed to create the GPU device of the compositor");

  const std::filesystem::path audio_source = input_video;
  DecodedStream screen;
  {
    auto opened = backend.open_video(screen_video_for(input_video));
    if (!opened) return std::move(opened).error().context("Failed to open the video for decoding");
    screen.source = std::move(*opened);
  }

  const export_rules::TrimRange trim = export_rules::clamp_trim(params.trim_start, params.trim_end, metadata.precise_duration);
  const export_rules::Timeline timeline =
      export_rules::build_export_timeline(trim.start, trim.end, params.removed_segments, params.speed_segments);
  if (timeline.empty()) return Error(export_rules::kEmptyTimelineText);
  const double output_duration = export_rules::timeline_duration(timeline);
  const uint32_t frame_rate = std::max<uint32_t>(params.frame_rate, 1);
  const uint64_t total_frames = export_rules::export_frame_count(output_duration, frame_rate);
  log_line(fmt::format("Decoder: {}x{}, trim={:.2f}s..{:.2f}s, edited={:.2f}s, ~{} output frames",
                       screen.source->width(), screen.source->height(), trim.start, trim.end, output_duration,
                       total_frames));

  std::optional<DecodedStream> camera;
  if (params.camera_video) {
    auto opened = backend.open_video(*params.camera_video);
    if (!opened) {
      diagnostics::log_warn(export_log_target, fmt::format("Failed to open camera video: {}", opened.error().to_string()));
    } else {
      camera.emplace();
      camera->source = std::move(*opened);
      log_line(fmt::format("Camera decoder initialized: {}x{}", camera->source->width(), camera->source->height()));
      PV_TRY(camera->current, camera->source->read_frame());
      PV_TRY(camera->next, camera->source->read_frame());
    }
  }

  const std::filesystem::path temporary_video = temporary_video_for(composited_path);
  const uint32_t bitrate = export_rules::export_bitrate(params.encoder_preset
                                              ? std::optional<uint32_t>(params.encoder_preset->average_bitrate_mbps)
                                              : std::nullopt);
  log_line(fmt::format("H.264 export (libx264): {}x{} @ {}fps, target bitrate={}Mbps", params.output_width,
                       params.output_height, frame_rate, static_cast<double>(bitrate) / 1'000'000.0));
  auto sink_made = backend.create_sink(temporary_video, params.output_width, params.output_height, frame_rate, bitrate);
  if (!sink_made) return std::move(sink_made).error().context("Failed to create the H.264 encoder");
  std::unique_ptr<FrameSink> sink = std::move(*sink_made);

  if (auto prepared = composer->prepare_screen_surface(screen.source->width(), screen.source->height()); !prepared)
    return std::move(prepared).error().context("Failed to pre-allocate shared input surface");
  const bool camera_surface =
      camera && composer->prepare_camera_surface(camera->source->width(), camera->source->height());
  if (auto prepared = composer->prepare_output_surface(); !prepared)
    return std::move(prepared).error().context("Failed to allocate encoder frame surface");

  std::vector<records::CameraPathSample> zoom_path = camera_path;
  std::stable_sort(zoom_path.begin(), zoom_path.end(), [](const auto& a, const auto& b) {
    return std::strong_order(a.timestamp, b.timestamp) < 0;
  });
  const uint32_t recording_rate = std::max<uint32_t>(metadata.frame_rate, 1);
  const auto cursor_path = export_rules::smooth_cursor_path(metadata.frame_events, recording_rate,
                                                            params.cursor_smoothing, params.cursor_hide_when_idle);
  const export_rules::InputOverlayTracks tracks = export_rules::format_shortcut_label(metadata);
  log_line(fmt::format("Rendering {} frames (synchronous pipeline)...", total_frames));
  const int64_t frame_duration = 10'000'000 / static_cast<int64_t>(frame_rate);

  PV_TRY(screen.current, screen.source->read_frame());
  if (!screen.current) return Error("Decoder returned no video frames");
  PV_TRY(screen.next, screen.source->read_frame());

  diagnostics::log_info(
      export_perf_target,
      fmt::format("export_perf scope=setup elapsed_s={:.3f} output={}x{} output_fps={} frames={} background_mode={} "
                  "blur_amount={} motion_blur={}",
                  seconds_since(started), params.output_width, params.output_height, frame_rate, total_frames,
                  params.style.background_mode, params.style.blur_amount, params.motion_blur));
  ExportPerf perf;

  // Frames: decoding (with the frame's effects), composing and encoding run on three threads joined by short
  // queues. The composer stays on this thread, where its GL context is current. A stage's failure stops all
  // three; a cancel stops them at the next frame and the encoder is still finalized.
  FirstFailure failure;
  BoundedQueue<DecodedJob> decoded(pipeline_depth);
  BoundedQueue<ComposedJob> composed(pipeline_depth);
  auto fail = [&](Error error) {
    failure.keep(error);
    decoded.abort();
    composed.abort();
  };
  const float recording_fps = static_cast<float>(recording_rate);
  const bool animated = is_animated(params.style);

  auto decode_frames = [&] {
    PerfLap lap(perf);
    bool frame_unchanged = false;
    bool camera_uploaded = false;
    for (uint64_t i = 0; i < total_frames; ++i) {
      lap.start();
      if (cancelled(params)) break;
      const double t_out = static_cast<double>(i) / static_cast<double>(frame_rate);
      const std::optional<double> source_time = export_rules::source_time_at(t_out, timeline);
      if (!source_time) break;
      const double t = *source_time;
      DecodedJob job;
      job.index = i;
      auto screen_moved = screen.advance_to(export_rules::seconds_to_100ns(t));
      if (!screen_moved) return fail(std::move(screen_moved).error());
      if (*screen_moved) frame_unchanged = false;
      if (!frame_unchanged) job.screen = screen.current;
      lap.mark_stage(PerfStage::decode);

      FrameDraw& draw = job.draw;
      draw.zoom = export_rules::camera_state_at(t, zoom_path);
      draw.zoom_previous =
          export_rules::camera_state_at(std::max(t - params.motion_blur_strength / 60.0, 0.0), zoom_path);
      draw.zoom_motion_blur = params.motion_blur;
      const uint64_t k = export_rules::cursor_frame_index(t, cursor_sync_offset_ms, recording_rate);
      const auto c = export_rules::cursor_state_at(metadata, cursor_path, t, k, cursor_sync_offset_ms);
      const auto c_prev = export_rules::cursor_state_at(metadata, cursor_path, std::max(t - 1.0 / recording_rate, 0.0),
                                                        k == 0 ? 0 : k - 1, cursor_sync_offset_ms);
      draw.cursor = export_compositor::CursorDraw{c.x, c.y, params.render_cursor, c.opacity,
                                           static_cast<float>(params.cursor_scale), c.shape};
      draw.cursor_previous_x = c_prev.x;
      draw.cursor_previous_y = c_prev.y;
      draw.recording_fps = recording_fps;
      draw.cursor_blur_strength =
          params.motion_blur && c_prev.shape == c.shape && c_prev.opacity > 0 ? params.motion_blur_strength : 0.0f;
      draw.overlay = overlay_from(
          export_rules::shortcut_overlay_opacity(tracks, t, params.click_effect, params.show_shortcuts));
      draw.subtitle = export_rules::active_subtitle(params.subtitle_cues, t, params.subtitle_style);
      lap.mark_stage(PerfStage::effects);

      if (camera) {
        auto camera_moved = camera->advance_to(export_rules::seconds_to_100ns(t - params.camera_start));
        if (!camera_moved) return fail(std::move(camera_moved).error());
        if ((*camera_moved || !camera_uploaded) && camera->current && camera_surface) {
          job.camera = camera->current;
          camera_uploaded = true;
        }
        if (camera->current && camera_surface) {
          const auto size = composer->camera_surface_size();
          draw.camera_aspect =
              size ? static_cast<float>(size->first) / static_cast<float>(std::max(size->second, 1u)) : 1.0f;
          draw.camera_shown = camera_uploaded;
        }
      }
      lap.mark_stage(PerfStage::camera_decode_copy);
      if (!decoded.push(std::move(job))) return;
      frame_unchanged = true;
    }
    decoded.close();
  };

  std::atomic<uint64_t> frames_done{0};
  auto encode_frames = [&] {
    PerfLap lap(perf);
    while (auto job = composed.pop()) {
      lap.start();
      if (cancelled(params)) {
        decoded.abort();
        composed.abort();
        return;
      }
      if (job->index < 3) log_line(fmt::format("[frame {}] GPU done, encoding...", job->index));
      std::chrono::nanoseconds write_time{};
      Status written = sink->write(job->frame, static_cast<int64_t>(job->index) * frame_duration, frame_duration,
                                   job->repeat, perf.enabled() ? &write_time : nullptr);
      if (!written) return fail(std::move(written).error());
      if (perf.enabled()) perf.add_write_sample(write_time);
      lap.mark_stage(PerfStage::encode_submit);
      lap.mark_stage(PerfStage::flush);
      const uint64_t done = frames_done.fetch_add(1) + 1;
      if (done % 30 == 0 || done == total_frames) {
        const double percent =
            static_cast<double>(done) / static_cast<double>(std::max<uint64_t>(total_frames, 1)) * 100.0;
        emit_export_progress(progress, std::min(percent, 99.0));
      }
      perf.frame_done(total_frames);
    }
  };

  auto compose_frames = [&] {
    PerfLap lap(perf);
    std::optional<FrameDraw> previous;
    os::gpu::TexturePtr last;
    while (auto job = decoded.pop()) {
      lap.start();
      if (job->index < 3) log_line(fmt::format("[frame {}] updating input surface...", job->index));
      if (job->screen) {
        if (Status uploaded = composer->upload_screen(*job->screen); !uploaded) return fail(std::move(uploaded).error());
      }
      lap.mark_stage(PerfStage::input_copy);
      if (job->camera) {
        if (Status uploaded = composer->upload_camera(*job->camera); !uploaded) return fail(std::move(uploaded).error());
      }
      lap.mark_stage(PerfStage::camera_decode_copy);
      lap.mark_stage(PerfStage::surface);
      // Nothing new and nothing moving: the encoder repeats its last picture.
      const bool repeat = last && !job->screen && !job->camera && !animated && previous == job->draw;
      if (!repeat) {
        if (job->index < 3) log_line(fmt::format("[frame {}] GPU render...", job->index));
        if (Status rendered = composer->render(job->draw, params.style); !rendered)
          return fail(std::move(rendered).error());
        lap.mark_stage(PerfStage::render_submit);
        auto frame = composer->finish_frame();
        if (!frame) return fail(std::move(frame).error());
        last = std::move(*frame);
        lap.mark_stage(PerfStage::gpu_wait);
      }
      previous = std::move(job->draw);
      if (!composed.push(ComposedJob{job->index, last, repeat})) return;
    }
    composed.close();
  };

  {
    auto decoder_thread = spawn_thread("export decode", [&] { decode_frames(); });
    if (!decoder_thread) return std::move(decoder_thread).error();
    auto encoder_thread = spawn_thread("export encode", [&] { encode_frames(); });
    if (!encoder_thread) {
      decoded.abort();
      return std::move(encoder_thread).error();
    }
    compose_frames();
  }  // both threads joined here
  if (auto first = failure.first()) return *first;
  const uint64_t frames_encoded = frames_done.load();

  // Finalisation.
  perf.report_total(total_frames);
  log_line(fmt::format("Render complete: {} frames, finalizing encoder...", frames_encoded));
  const auto finalize_started = Clock::now();
  Status finalized = sink->finalize();
  diagnostics::log_info(export_perf_target, fmt::format("export_perf scope=finalize elapsed_s={:.3f} success={}",
                                                        seconds_since(finalize_started), finalized.has_value()));
  if (!finalized) return std::move(finalized).error().context("Failed to finalize encoder");
  if (cancelled(params)) return cancelled_error();
  log_line("Encoder finalized, muxing audio...");

  export_tools::ExportAudioJob job;
  job.audio_source = audio_source;
  job.temporary_video = temporary_video;
  job.composited = composited_path;
  job.trim_start = trim.start;
  job.trim_end = trim.end;
  export_rules::copy_edited_pieces(params, job);
  job.clicks = tracks.clicks;
  job.click_sound = params.click_sound;
  job.audio_volume = params.audio_volume;
  static const pv::ExportCancelFlag never_cancelled{false};
  const auto mux_started = Clock::now();
  Status muxed = backend.finish_audio(job, params.cancel_flag ? *params.cancel_flag : never_cancelled);
  diagnostics::log_info(export_perf_target, fmt::format("export_perf scope=audio_mux elapsed_s={:.3f} success={}",
                                                        seconds_since(mux_started), muxed.has_value()));
  if (!muxed) return muxed;

  std::error_code ignored;
  std::filesystem::remove(temporary_video, ignored);
  emit_export_progress(progress, 100.0);
  log_line(fmt::format("Export pipeline complete: {}", composited_path.string()));
  const double elapsed = seconds_since(started);
  diagnostics::log_info(export_perf_target,
                        fmt::format("export_perf scope=export_total frames={} elapsed_s={:.3f} fps={:.2f}", frames_encoded,
                                    elapsed, static_cast<double>(frames_encoded) /
                                                 std::max(elapsed, std::numeric_limits<double>::epsilon())));
  return ok();
}

}  // namespace pv::export_render
