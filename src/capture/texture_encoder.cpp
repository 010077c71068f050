#include "capture/texture_encoder.h"

#include <spdlog/spdlog.h>

#include "capture/encoder_ticker.h"

namespace pv::capture {

Status texture_encoder_thread(TextureEncoderInputs in) {
  const std::string& prefix = in.log_prefix;
  spdlog::info("{}encoder thread waiting for first frame...", prefix);
  std::optional<uint64_t> first = in.first_frame_receiver.recv();
  if (!first) {
    spdlog::error("First frame channel closed unexpectedly");
    return ok();
  }
  spdlog::info("[TIMING] {}encoder received first frame signal with PTS: {}", prefix, *first);
  if (in.settle_from_first_frame) in.settle_from_first_frame(in);
  if (in.ticker.shared) {
    in.ticker.shared->video_width.store(in.encoded.width);
    in.ticker.shared->video_height.store(in.encoded.height);
  }
  const uint32_t bitrate = recording_bitrate(in.encoded);
  auto encoder = media_io::mf_sink_writer_new(in.output_path, in.capture.width, in.capture.height, in.encoded.width,
                                              in.encoded.height, in.ticker.frame_rate, bitrate, in.device_manager,
                                              media_io::MfContainerLayout::fragmented, in.wrap_sink);
  if (!encoder) {
    spdlog::error("Failed to create the H.264 encoder: {}", encoder.error().to_string());
    return encoder.error().context("Failed to create the H.264 encoder");
  }
  spdlog::info("First {}frame received - starting {}fps encoder ticker", prefix, in.ticker.frame_rate);

  const uint32_t frame_rate = in.ticker.frame_rate;
  const int64_t duration = media_io::frame_duration_100ns(frame_rate);
  uint64_t written_generation = 0;  // of the capture written last; 0: none yet
  uint64_t repeated = 0;
  media_io::SampleSink& sink = *encoder->sink_writer;
  in.ticker.overdue = OverdueTicks::skip;
  in.ticker.queued_frames = [&sink] { return sink.queued_frames(); };
  in.ticker.use_faster_preset = [&sink] { sink.use_faster_preset(); };
  const std::string first_line = "[TIMING] First " + prefix + "frame encoded, PTS: {} ns";
  TickerReport report = run_backend_ticker(in.ticker, first_line.c_str(), [&](uint64_t index) -> Result<bool> {
    TextureSlot::Loaded latest = in.frame_slot->load_with_generation();
    if (!latest.frame) return false;
    // The encoder only reads the texture; the pool never picks a texture that a holder still has, so while
    // the slot keeps the same generation its pixels are the ones written last time.
    auto texture = std::const_pointer_cast<os::gpu::Texture2D>(latest.frame);
    const int64_t time = media_io::frame_time_100ns(index, frame_rate);
    if (latest.generation == written_generation) {
      PV_TRY_STATUS(media_io::dxgi_texture_sample_repeated(*encoder, texture, time, duration));
      ++repeated;
    } else {
      if (in.history) {
        PV_TRY_STATUS(media_io::dxgi_texture_sample_changed_parts(
            *encoder, texture, time, duration, in.history->between(written_generation, latest.generation)));
      } else {
        PV_TRY_STATUS(media_io::dxgi_texture_sample(*encoder, texture, time, duration));
      }
      written_generation = latest.generation;
    }
    return true;
  });
  if (report.write_error) spdlog::error("Failed to write texture: {}", report.write_error->to_string());
  in.ticker.shared->take_ticks.store(in.ticker.shared->frames.load() + report.ticks_behind_at_stop);
  in.ticker.shared->dropped_frames.store(report.skipped_ticks + report.ticks_behind_at_stop);
  in.ticker.shared->repeated_frames.store(repeated);
  spdlog::info("{}encoder thread finished, total frames: {}", prefix, in.ticker.shared->frames.load());
  spdlog::info("{} of them repeat the image before: no newer one had been captured by their tick", repeated);
  // The frames written so far are finished into a playable file also after a failed write.
  Status finished = media_io::mf_sink_writer_finalize(std::move(*encoder));
  if (!finished) spdlog::error("MF video finish failed: {}", finished.error().to_string());
  if (report.write_error) return report.write_error->context("Failed to write texture");
  if (!finished) return finished.error().context("MF video finish failed");
  return ok();
}

}  // namespace pv::capture
