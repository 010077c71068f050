#include "capture/polled_capture.h"

#include <spdlog/spdlog.h>

#include <cstring>
#include <limits>

#include "capture/capture_backend_common.h"
#include "capture/encoder_ticker.h"
#include "capture/ffmpeg_video_pipe.h"
#include "common/channel.h"
#include "desktop/displays.h"
#include "desktop/monitor_lookup.h"
#include "ffmpeg/encoder_probe.h"
#include "input_capture/input_poller.h"
#include "os/capture/capture.h"
#include "os/display/display.h"

namespace pv::pal {
namespace {

using Clock = std::chrono::steady_clock;
using BufferSlot = FrameSlot<PooledFrame>;

int32_t saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

struct CaptureThreadInputs {
  OneShotSender<uint64_t> first_capture_sender;
  std::unique_ptr<os::capture::DesktopDuplication> duplication;
  std::shared_ptr<const RecordingShared> shared;  // the stop flag ends the loop
  std::shared_ptr<FrameBufferPool> pool;
  std::shared_ptr<BufferSlot> frame_slot;
  std::shared_ptr<std::atomic<bool>> first_capture_flag;
  PixelSize capture;
  uint32_t frame_rate;
};

void log_reads(uint64_t images, const os::capture::DesktopDuplication& duplication) {
  spdlog::info("Desktop images captured: {} ({:.1f} megapixels read from the server)", images,
               static_cast<double>(duplication.pixels_read()) / 1e6);
}

// Ends with the failure that stopped the capture early (the desktop image could no longer be read).
Status dxgi_capture_thread(CaptureThreadInputs in) {
  const auto interval = tick_length(in.frame_rate);
  Clock::time_point last = Clock::now() - interval;
  const size_t row_bytes = size_t{in.capture.width} * 4;
  uint64_t images = 0;
  while (!in.shared->stop.load(std::memory_order_acquire)) {
    const Clock::time_point now = Clock::now();
    if (now - last < interval) std::this_thread::sleep_for(interval - (now - last));
    last = Clock::now();
    auto acquired = in.duplication->acquire_next_frame(kAcquireTimeout);
    if (!acquired) {
      spdlog::error("AcquireNextFrame failed: {}", acquired.error().to_string());
      log_reads(images, *in.duplication);
      spdlog::info("Polled capture thread finished");
      return acquired.error().context("AcquireNextFrame failed");
    }
    if (!*acquired) continue;  // no new image within the time-out
    const os::capture::FrameView& image = **acquired;
    std::vector<uint8_t> buffer = take_frame_buffer(*in.pool);
    if (image.row_pitch == row_bytes && image.width == in.capture.width) {
      std::memcpy(buffer.data(), image.pixels.data(), row_bytes * in.capture.height);
    } else {
      for (uint32_t y = 0; y < in.capture.height && y < image.height; ++y) {
        std::memcpy(buffer.data() + y * row_bytes, image.pixels.data() + y * image.row_pitch, row_bytes);
      }
    }
    in.duplication->release_frame();
    ++images;
    in.frame_slot->publish(std::make_shared<const PooledFrame>(std::move(buffer), in.pool));

    bool expected = false;
    if (in.first_capture_flag->compare_exchange_strong(expected, true)) {
      const uint64_t unix_ns = unix_time_ns();
      spdlog::info("[TIMING] First frame captured, PTS: {}", unix_ns);
      in.first_capture_sender.send(unix_ns);
    }
  }
  log_reads(images, *in.duplication);
  spdlog::info("Polled capture thread finished");
  return ok();
}

struct EncoderThreadInputs {
  OneShotReceiver<uint64_t> first_capture_receiver;
  std::string output_path;
  PixelSize capture;
  PixelSize encoded;
  std::optional<CropBox> crop;
  std::shared_ptr<BufferSlot> frame_slot;
  BackendTickerInputs ticker;
};

// Ends with the first failure of the file: starting the tool, writing a frame (the ticker stops there) or
// finishing it. A stop before the first frame is no failure here: the stop sequence reports the missing frames.
Status dxgi_encoder_thread(EncoderThreadInputs in) {
  spdlog::info("Encoder thread waiting for first frame...");
  std::optional<uint64_t> first = in.first_capture_receiver.recv();
  if (!first) {
    spdlog::error("First frame channel closed unexpectedly");
    return ok();
  }
  spdlog::info("[TIMING] Encoder received first frame signal with PTS: {}", *first);
  auto encoder = spawn_ffmpeg_encoder(in.output_path, in.capture.width, in.capture.height, in.encoded.width,
                                      in.encoded.height, in.ticker.frame_rate, in.crop);
  if (!encoder) {
    spdlog::error("Failed to create FFmpeg encoder: {}", encoder.error().to_string());
    return encoder.error().context("Failed to create FFmpeg encoder");
  }
  spdlog::info("First frame received - starting {}fps encoder ticker", in.ticker.frame_rate);

  // Ticks that found no newer image than the last one written repeat it, so the rate stays constant however
  // slowly the desktop is read (core-protocol reads of a whole monitor manage about 12 a second).
  std::shared_ptr<const PooledFrame> last_written;
  uint64_t repeated = 0;
  TickerReport report =
      run_backend_ticker(in.ticker, "[TIMING] First polled frame encoded, PTS: {} ns", [&](uint64_t) -> Result<bool> {
        std::shared_ptr<const PooledFrame> frame = in.frame_slot->load();
        if (!frame) return false;
        PV_TRY_STATUS(ffmpeg_write_frame(*encoder, frame->bytes()));
        if (frame == last_written) ++repeated;
        last_written = std::move(frame);
        return true;
      });
  last_written.reset();  // its buffer goes back to the pool
  in.ticker.shared->take_ticks.store(in.ticker.shared->frames.load() + report.ticks_behind_at_stop);
  in.ticker.shared->dropped_frames.store(report.ticks_behind_at_stop);
  in.ticker.shared->repeated_frames.store(repeated);
  if (report.write_error) spdlog::error("Failed to write frame: {}", report.write_error->to_string());
  spdlog::info("Encoder thread finished, total frames: {}", in.ticker.shared->frames.load());
  spdlog::info("{} of them repeat the image before: no newer one had been captured by their tick", repeated);
  // The frames written so far are finished into a playable file also after a failed write.
  Status finished = finish_ffmpeg_encoder(std::move(*encoder));
  if (!finished) spdlog::error("FFmpeg video finish failed: {}", finished.error().to_string());
  if (report.write_error) return report.write_error->context("Failed to write frame");
  if (!finished) return finished.error().context("FFmpeg video finish failed");
  return ok();
}

}  // namespace

std::vector<uint8_t> take_frame_buffer(FrameBufferPool& pool) {
  {
    std::lock_guard lock(pool.mutex);
    if (!pool.spare.empty()) {
      std::vector<uint8_t> buffer = std::move(pool.spare.back());
      pool.spare.pop_back();
      return buffer;
    }
  }
  return std::vector<uint8_t>(pool.buffer_size);  // zero-filled once
}

void return_frame_buffer(FrameBufferPool& pool, std::vector<uint8_t> buffer) {
  if (buffer.size() != pool.buffer_size) return;
  std::lock_guard lock(pool.mutex);
  if (pool.spare.size() < kMaxSpareFrameBuffers) pool.spare.push_back(std::move(buffer));
}

std::shared_ptr<FrameBufferPool> recording_frame_buffer_pool(size_t buffer_size) {
  static std::mutex made_mutex;
  static std::shared_ptr<FrameBufferPool> pool;
  std::lock_guard lock(made_mutex);
  if (!pool || pool->buffer_size != buffer_size) pool = std::make_shared<FrameBufferPool>(buffer_size);
  return pool;
}

Result<CropBox> dxgi_window_crop(const WindowTarget& window, int32_t monitor_x, int32_t monitor_y, PixelSize capture) {
  return fit_crop_box(saturate(int64_t{window.x} - monitor_x), saturate(int64_t{window.y} - monitor_y),
                      saturate(window.width), saturate(window.height), capture);
}

Result<CaptureOutcome> dxgi_capture_session(VideoCaptureParams params) {
  const CaptureConfig& config = params.config;
  PV_TRY(auto server, os::connect_display_server());
  const uint32_t monitor_index = target_monitor_index(config.target, *server);
  std::optional<os::MonitorRecord> monitor = monitor_by_index(monitor_index, *server);
  if (!monitor) return monitor_not_found_error(monitor_index);

  // The duplicated image is already in this process's memory (a shared-memory grab), so there is no GPU
  // device and no staging texture to read it back through.
  PV_TRY(std::unique_ptr<os::capture::DesktopDuplication> duplication,
         os::capture::DesktopDuplication::create(monitor->rect));
  spdlog::info("X11 polled capture created: {}x{} on output {}", monitor->rect.width, monitor->rect.height,
               monitor_index);
  const PixelSize capture = even_size(monitor->rect.width, monitor->rect.height);
  const double scale = monitor_scale_factor(*server);
  server.reset();

  std::optional<CropBox> crop;
  if (const auto* window = std::get_if<WindowTarget>(&config.target)) {
    PV_TRY(crop, dxgi_window_crop(*window, monitor->rect.x, monitor->rect.y, capture));
  } else if (const auto* area = std::get_if<AreaTarget>(&config.target)) {
    PV_TRY(crop, area_crop_box(area->x, area->y, area->width, area->height, scale, capture));
  }
  const PixelSize encoded = encoded_size(config.capture_width, config.capture_height);
  spdlog::info("Polled capture: {}x{} (encoded: {}x{}) @ {}fps, crop_params: {}", capture.width, capture.height,
               encoded.width, encoded.height, config.frame_rate, crop_params_text(crop));

  auto frame_slot = std::make_shared<BufferSlot>();
  auto pool = recording_frame_buffer_pool(static_cast<size_t>(capture.width * capture.height * 4u));
  auto first_capture_flag = std::make_shared<std::atomic<bool>>(false);
  auto [first_capture_sender, first_capture_receiver] = make_one_shot<uint64_t>();

  BackendSession run;
  run.params = &params;
  run.video_path = ffmpeg::lossy_utf8((config.output_dir / raw_video_name).string());
  run.missing_video_text = "The ffmpeg encoder finished without creating ";
  CaptureThreadInputs capture_inputs{std::move(first_capture_sender), std::move(duplication), params.shared, pool,
                                     frame_slot, first_capture_flag, capture, config.frame_rate};
  std::optional<std::jthread> capture_thread;  // after its inputs, so it is joined before they go
  run.start_capture = [&]() -> Status {
    PV_TRY(capture_thread, spawn_thread("capture", [&capture_inputs, failure = params.failure] {
             failure->keep(run_guarded("Capture thread", [&] { return dxgi_capture_thread(std::move(capture_inputs)); }));
           }));
    return ok();
  };
  run.stop_capture = [&] { capture_thread.reset(); };  // joins: the stop flag ends its loop
  EncoderThreadInputs encoder_inputs{std::move(first_capture_receiver), run.video_path.string(), capture, encoded, crop,
                                     frame_slot, take_ticker_inputs(params)};
  run.encode = [&] { return dxgi_encoder_thread(std::move(encoder_inputs)); };
  return run_backend_session(run);
}

}  // namespace pv::pal
