#include "capture/polled_capture.h"

#include <spdlog/spdlog.h>

#include <limits>
#include <thread>

#include "capture/capture_session_frame.h"
#include "capture/damage_capture.h"
#include "capture/texture_encoder.h"
#include "capture/texture_pool.h"
#include "common/channel.h"
#include "desktop/displays.h"
#include "desktop/monitor_lookup.h"
#include "input_capture/input_poller.h"
#include "media_io/media_device.h"
#include "os/capture/capture.h"
#include "os/display/display.h"

namespace pv::capture {
namespace {

using Clock = std::chrono::steady_clock;

int32_t saturate(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

struct CaptureThreadInputs {
  OneShotSender<uint64_t> first_capture_sender;
  std::unique_ptr<os::capture::DesktopDuplication> duplication;
  std::shared_ptr<const RecordingShared> shared;  // the stop flag ends the loop
  std::shared_ptr<os::gpu::Device> device;
  std::shared_ptr<GpuTexturePool> pool;
  std::shared_ptr<TextureSlot> frame_slot;
  std::optional<CropBox> crop;  // the part of the monitor's image the textures hold
  uint32_t frame_rate;
};

void log_reads(uint64_t images, uint64_t dropped, const os::capture::DesktopDuplication& duplication) {
  spdlog::info("Desktop images captured: {} ({:.1f} megapixels read from the server)", images,
               static_cast<double>(duplication.pixels_read()) / 1e6);
  if (dropped > 0) spdlog::info("Polled capture dropped {} images while every pooled texture was in use", dropped);
}

// A free texture of the pool. The encoder lets go of the one it writes within a frame or so, and the change a
// desktop image carries is not reported again, so the image waits for a texture up to a few frame periods
// rather than being dropped at once.
Result<std::shared_ptr<os::gpu::Texture2D>> free_texture(GpuTexturePool& pool, const RecordingShared& shared,
                                                         std::chrono::nanoseconds patience) {
  const Clock::time_point give_up = Clock::now() + patience;
  while (true) {
    PV_TRY(std::shared_ptr<os::gpu::Texture2D> texture, pool.acquire());
    if (texture || Clock::now() >= give_up || shared.stop.load(std::memory_order_acquire)) return texture;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Ends with the failure that stopped the capture early (the desktop image could no longer be read).
Status dxgi_capture_thread(CaptureThreadInputs in) {
  const auto interval = tick_length(in.frame_rate);
  Clock::time_point last = Clock::now() - interval;
  uint64_t images = 0, dropped = 0;
  bool first = true;
  auto finish = [&] {
    log_reads(images, dropped, *in.duplication);
    spdlog::info("Polled capture thread finished");
  };
  while (!in.shared->stop.load(std::memory_order_acquire)) {
    // Once the take has stepped down to half the rate, only every second tick is written: grabbing more
    // often would spend the time the busy machine lacks on images nobody writes.
    const bool halved = in.shared->overload_step.load(std::memory_order_acquire) ==
                        static_cast<uint8_t>(OverloadStep::lower_frame_rate);
    const auto pace = halved ? 2 * interval : interval;
    const Clock::time_point now = Clock::now();
    if (now - last < pace) std::this_thread::sleep_for(pace - (now - last));
    last = Clock::now();
    auto acquired = in.duplication->acquire_next_frame(kAcquireTimeout);
    if (!acquired) {
      spdlog::error("AcquireNextFrame failed: {}", acquired.error().to_string());
      finish();
      return acquired.error().context("AcquireNextFrame failed");
    }
    if (!*acquired) continue;  // no new image within the time-out
    auto texture = free_texture(*in.pool, *in.shared, 4 * interval);
    if (!texture) {
      in.duplication->release_frame();
      finish();
      return texture.error().context("A capture texture could not be made");
    }
    if (!*texture) {
      in.duplication->release_frame();
      ++dropped;
      continue;
    }
    {
      auto lock = in.device->lock();
      copy_frame_into(**acquired, in.crop ? in.crop->x : 0, in.crop ? in.crop->y : 0, **texture);
    }
    in.duplication->release_frame();
    ++images;
    in.frame_slot->publish(std::shared_ptr<const os::gpu::Texture2D>(std::move(*texture)));

    if (first) {
      first = false;
      const uint64_t unix_ns = input_capture::unix_time_ns();
      spdlog::info("[TIMING] First frame captured, PTS: {}", unix_ns);
      in.first_capture_sender.send(unix_ns);
    }
  }
  finish();
  return ok();
}

}  // namespace

Result<CropBox> dxgi_window_crop(const desktop::WindowTarget& window, int32_t monitor_x, int32_t monitor_y,
                                 PixelSize capture) {
  return fit_crop_box(saturate(int64_t{window.x} - monitor_x), saturate(int64_t{window.y} - monitor_y),
                      saturate(window.width), saturate(window.height), capture);
}

Result<CaptureOutcome> dxgi_capture_session(VideoCaptureParams params) {
  const CaptureConfig& config = params.config;
  PV_TRY(media_io::D3d11Device device, media_io::create_d3d11_device());
  PV_TRY(auto server, os::connect_x_display_server());
  const uint32_t monitor_index = desktop::target_monitor_index(config.target, *server);
  std::optional<os::MonitorRecord> monitor = desktop::monitor_by_index(monitor_index, *server);
  if (!monitor) return desktop::monitor_not_found_error(monitor_index);

  PV_TRY(std::unique_ptr<os::capture::DesktopDuplication> duplication,
         os::capture::DesktopDuplication::create(monitor->rect));
  spdlog::info("X11 polled capture created: {}x{} on output {}", monitor->rect.width, monitor->rect.height,
               monitor_index);
  const PixelSize monitor_size = even_size(monitor->rect.width, monitor->rect.height);
  const double scale = desktop::monitor_scale_factor(*server);
  server.reset();

  std::optional<CropBox> crop;
  if (const auto* window = std::get_if<desktop::WindowTarget>(&config.target)) {
    PV_TRY(crop, dxgi_window_crop(*window, monitor->rect.x, monitor->rect.y, monitor_size));
  } else if (const auto* area = std::get_if<desktop::AreaTarget>(&config.target)) {
    PV_TRY(crop, area_crop_box(area->x, area->y, area->width, area->height, scale, monitor_size));
  }
  // The textures hold the crop alone: the writer scales what it is given to the encoded size.
  const PixelSize capture = crop ? PixelSize{crop->width, crop->height} : monitor_size;
  const PixelSize encoded = encoded_size(config.capture_width, config.capture_height);
  spdlog::info("Polled capture: {}x{} of {}x{} (encoded: {}x{}) @ {}fps, crop_params: {}", capture.width,
               capture.height, monitor_size.width, monitor_size.height, encoded.width, encoded.height,
               config.frame_rate, crop_params_text(crop));

  auto frame_slot = std::make_shared<TextureSlot>();
  auto [first_capture_sender, first_capture_receiver] = make_one_shot<uint64_t>();

  BackendSession run;
  run.params = &params;
  run.video_path = config.output_dir / raw_video_name;
  run.missing_video_text = "The polled capture's encoder finished without creating ";
  run.log_prefix = "Polled capture ";
  CaptureThreadInputs capture_inputs{std::move(first_capture_sender),
                                     std::move(duplication),
                                     params.shared,
                                     device.device,
                                     recording_texture_pool(device.device, capture),
                                     frame_slot,
                                     crop,
                                     config.frame_rate};
  std::optional<std::jthread> capture_thread;  // after its inputs, so it is joined before they go
  run.start_capture = [&]() -> Status {
    PV_TRY(
        capture_thread, spawn_thread("capture", [&capture_inputs, failure = params.failure] {
          failure->keep(run_guarded("Capture thread", [&] { return dxgi_capture_thread(std::move(capture_inputs)); }));
        }));
    return ok();
  };
  run.stop_capture = [&] { capture_thread.reset(); };  // joins: the stop flag ends its loop
  TextureEncoderInputs encoder_inputs{std::move(first_capture_receiver),
                                      run.video_path,
                                      device.device_manager,
                                      frame_slot,
                                      encoded,
                                      capture,
                                      take_ticker_inputs(params),
                                      params.config.wrap_video_sink,
                                      run.log_prefix};
  run.encode = [&] { return texture_encoder_thread(std::move(encoder_inputs)); };
  return run_backend_session(run);
}

}  // namespace pv::capture
