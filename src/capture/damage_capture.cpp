#include "capture/damage_capture.h"

#include <spdlog/spdlog.h>

#include <cstring>

#include "capture/capture_session_frame.h"
#include "capture/texture_encoder.h"
#include "desktop/displays.h"
#include "desktop/monitor_lookup.h"
#include "input_capture/input_poller.h"
#include "media_io/media_device.h"
#include "os/display/display.h"

namespace pv::capture {

std::chrono::nanoseconds wgc_min_frame_interval(uint32_t frame_rate) {
  return std::chrono::nanoseconds(static_cast<int64_t>(0.9 / frame_rate * 1e9));
}

void copy_frame_into(const os::capture::FrameView& frame, uint32_t x, uint32_t y, os::gpu::Texture2D& target) {
  const uint32_t width = target.desc().width, height = target.desc().height;
  const size_t row_bytes = size_t{width} * os::gpu::bytes_per_pixel;
  const uint32_t copy_width = x < frame.width ? std::min(width, frame.width - x) : 0;
  const size_t copy_bytes = size_t{copy_width} * os::gpu::bytes_per_pixel;
  std::span<uint8_t> pixels = target.pixels(0);
  for (uint32_t row = 0; row < height; ++row) {
    uint8_t* to = pixels.data() + row * target.row_pitch();
    size_t copied = 0;
    if (y + row < frame.height && copy_bytes) {
      std::memcpy(to, frame.pixels.data() + (y + row) * frame.row_pitch + size_t{x} * 4, copy_bytes);
      copied = copy_bytes;
    }
    if (copied < row_bytes) std::memset(to + copied, 0, row_bytes - copied);
  }
}

void copy_frame_parts_into(const os::capture::FrameView& frame, uint32_t x, uint32_t y, const PixelRegion& parts,
                           os::gpu::Texture2D& target) {
  // The frame's pixels in texture coordinates: what of them the texture holds.
  const PixelRect texture_area{0, 0, target.desc().width, target.desc().height};
  const PixelRect frame_area =
      x < frame.width && y < frame.height ? PixelRect{0, 0, frame.width - x, frame.height - y} : PixelRect{};
  const PixelRect copyable = clipped(texture_area, frame_area);
  std::span<uint8_t> pixels = target.pixels(0);
  for (const PixelRect& wanted : parts.rects()) {
    const PixelRect part = clipped(wanted, copyable);
    const size_t bytes = size_t{part.width} * 4;
    for (uint32_t row = part.y; row < part.bottom(); ++row) {
      std::memcpy(pixels.data() + row * target.row_pitch() + size_t{part.x} * 4,
                  frame.pixels.data() + (y + row) * frame.row_pitch + size_t{x + part.x} * 4, bytes);
    }
  }
}

namespace {

// The frame's changes in the coordinates of a texture of `size` that holds the frame from (x, y) on; nothing
// when any part may have changed.
std::optional<PixelRegion> changes_in_texture(const os::capture::FrameView& frame, uint32_t x, uint32_t y,
                                              PixelSize size) {
  if (!frame.changed) return std::nullopt;
  PixelRegion changes;
  const PixelRect seen{x, y, size.width, size.height};
  for (const PixelRect& r : frame.changed->rects()) {
    const PixelRect part = clipped(r, seen);
    if (!part.empty()) changes.add(PixelRect{part.x - x, part.y - y, part.width, part.height});
  }
  return changes;
}

// The debt entry of a texture, a free entry (marked all behind) for one this recording has not written yet.
WgcCaptureState::TextureDebt& debt_of(WgcCaptureState& state, const std::shared_ptr<os::gpu::Texture2D>& texture) {
  WgcCaptureState::TextureDebt* free_entry = &state.debts[0];
  for (WgcCaptureState::TextureDebt& debt : state.debts) {
    const auto held = debt.texture.lock();
    if (held.get() == texture.get()) return debt;
    if (!held) free_entry = &debt;
  }
  // With every entry taken by a live texture (a pool that was resized), the first one is given up.
  *free_entry = WgcCaptureState::TextureDebt{texture, std::nullopt};
  return *free_entry;
}

}  // namespace

Status wgc_frame_handler(WgcCaptureState& state, const os::capture::FrameView& frame) {
  const PixelSize content{frame.content_width, frame.content_height};
  if (!state.crop_box && content != state.current_size) {
    // The recording keeps its size; a window that changed size is copied where it overlaps, the rest black.
    state.current_size = content;
    spdlog::info("X11 capture content size changed to {}x{}; recording stays {}x{}", content.width, content.height,
                 state.pool->size().width, state.pool->size().height);
  }
  const uint32_t from_x = state.crop_box ? state.crop_box->x : 0, from_y = state.crop_box ? state.crop_box->y : 0;
  const PixelSize frame_size{frame.width, frame.height};
  std::optional<PixelRegion> changes = changes_in_texture(frame, from_x, from_y, state.pool->size());
  if (state.frame_size != frame_size) changes.reset();  // the black around a smaller frame moves too
  state.frame_size = frame_size;
  for (WgcCaptureState::TextureDebt& debt : state.debts) add_changes(debt.behind, changes);
  add_changes(state.unpublished, changes);

  PV_TRY(std::shared_ptr<os::gpu::Texture2D> target, state.pool->acquire());
  if (!target) {
    ++state.dropped_frames;  // every texture is still held by the slot or the encoder
    return ok();
  }
  WgcCaptureState::TextureDebt& debt = debt_of(state, target);
  {
    auto lock = state.device->lock();
    if (debt.behind) {
      copy_frame_parts_into(frame, from_x, from_y, *debt.behind, *target);
    } else {
      copy_frame_into(frame, from_x, from_y, *target);
    }
  }
  debt.behind.emplace();
  // The history names the generation before the slot shows it, so the encoder always finds it there.
  state.history->record(++state.published, state.unpublished);
  state.unpublished.emplace();
  state.frame_slot->publish(std::shared_ptr<const os::gpu::Texture2D>(target));
  ++state.kept_frames;

  bool expected = false;
  if (state.first_frame_flag->compare_exchange_strong(expected, true)) {
    const uint64_t unix_ns = input_capture::unix_time_ns();
    spdlog::info("[TIMING] First X11 capture frame captured, PTS: {} ns", unix_ns);
    if (state.first_frame_sender) {
      state.first_frame_sender->send(unix_ns);
      state.first_frame_sender.reset();
    }
  }
  return ok();
}

Result<CaptureOutcome> wgc_capture_session(VideoCaptureParams params) {
  const CaptureConfig& config = params.config;
  PV_TRY(media_io::D3d11Device device, media_io::create_d3d11_device());
  PV_TRY(auto server, os::connect_x_display_server());

  // The capture item: the monitor of a display or area, or the window itself.
  std::optional<os::capture::CaptureItem> item;
  if (const auto* window = std::get_if<desktop::WindowTarget>(&config.target)) {
    PV_TRY(item, os::capture::CaptureItem::create_for_window(window->window_id));
  } else {
    const uint32_t index = desktop::target_monitor_index(config.target, *server);
    std::optional<os::MonitorRecord> monitor = desktop::monitor_by_index(index, *server);
    if (!monitor) return desktop::monitor_not_found_error(index);
    PV_TRY(item, os::capture::CaptureItem::create_for_monitor(monitor->rect));
  }
  const PixelSize item_size{item->width(), item->height()};
  // X has one desktop DPI for every monitor and window.
  const double dpi = server->dpi().value_or(desktop::kDefaultDpi);
  server.reset();
  const PixelSize even = even_size(item_size.width, item_size.height);

  std::optional<CropBox> crop_box;
  if (const auto* area = std::get_if<desktop::AreaTarget>(&config.target)) {
    PV_TRY(crop_box, area_crop_box(area->x, area->y, area->width, area->height, dpi / desktop::kDefaultDpi, even));
  }
  const PixelSize capture = crop_box ? PixelSize{crop_box->width, crop_box->height} : even;
  const PixelSize encoded = encoded_size(config.capture_width, config.capture_height);
  spdlog::info("X11 capture resolved size: {}x{} (encoded: {}x{}) @ {}fps", capture.width, capture.height,
               encoded.width, encoded.height, config.frame_rate);

  auto frame_slot = std::make_shared<TextureSlot>();
  auto first_frame_flag = std::make_shared<std::atomic<bool>>(false);
  auto [internal_sender, internal_receiver] = make_one_shot<uint64_t>();
  auto state = std::shared_ptr<WgcCaptureState>(new WgcCaptureState{{},
                                                                    std::move(internal_sender),
                                                                    recording_texture_pool(device.device, capture),
                                                                    wgc_min_frame_interval(config.frame_rate),
                                                                    device.device,
                                                                    frame_slot,
                                                                    first_frame_flag,
                                                                    crop_box,
                                                                    capture,
                                                                    0});

  std::unique_ptr<os::capture::CaptureSession> session;
  BackendSession run;
  run.params = &params;
  run.video_path = config.output_dir / raw_video_name;
  run.missing_video_text = "The capture encoder finished without creating ";
  run.log_prefix = "X11 capture ";
  run.start_capture = [&]() -> Status {
    // The layer's thread delivers frames from here on; the pointer is never part of them. A server that goes
    // away ends the delivery, which fails the recording.
    PV_TRY(session, os::capture::CaptureSession::start(
                        *item,
                        [state](const os::capture::FrameView& frame) {
                          std::lock_guard lock(state->mutex);
                          Status handled = wgc_frame_handler(*state, frame);
                          if (!handled)
                            spdlog::error("X11 capture process frame error: {}", handled.error().to_string());
                        },
                        [failure = params.failure](const Error& lost) {
                          spdlog::error("X11 capture ended: {}", lost.to_string());
                          failure->keep(lost.context("Screen capture ended"));
                        },
                        state->min_frame_interval));
    spdlog::info("X11 capture session started");
    return ok();
  };
  run.stop_capture = [&] {
    const uint64_t unreported = session->unreported_changes();
    session->close();  // no frame arrives after this
    {
      std::lock_guard lock(state->mutex);
      state->first_frame_sender.reset();  // with no frame kept, this ends the encoder's wait
    }
    spdlog::info("X11 capture kept {} frames", state->kept_frames);
    if (unreported > 0) {
      spdlog::warn("X11 capture found {} changes the X server did not report; it compared grabs from then on",
                   unreported);
    }
    if (state->dropped_frames > 0) {
      spdlog::info("X11 capture dropped {} frames while every pooled texture was in use", state->dropped_frames);
    }
  };
  TextureEncoderInputs encoder_inputs{std::move(internal_receiver),
                                      run.video_path,
                                      device.device_manager,
                                      frame_slot,
                                      encoded,
                                      capture,
                                      take_ticker_inputs(params),
                                      params.config.wrap_video_sink,
                                      run.log_prefix};
  encoder_inputs.history = state->history;
  run.encode = [&] { return texture_encoder_thread(std::move(encoder_inputs)); };
  return run_backend_session(run);
}

}  // namespace pv::capture
