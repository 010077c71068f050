#include "capture/portal_capture.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "capture/capture_session_frame.h"
#include "capture/damage_capture.h"
#include "capture/encoder_ticker.h"
#include "capture/screencast_tokens.h"
#include "capture/texture_encoder.h"
#include "input_capture/input_poller.h"
#include "input_capture/stream_pointer.h"
#include "media_io/h264_file_writer.h"
#include "media_io/media_device.h"
#include "os/screencast/screencast_portal.h"

namespace pv::capture {
namespace {

namespace screencast = os::screencast;

// Pointer samples from the stream's cursor metadata.
class StreamPointerSampler final : public PointerSampler {
public:
  explicit StreamPointerSampler(std::shared_ptr<PortalCaptureState> state) : state_(std::move(state)) {}
  std::optional<os::PointerPosition> position() override {
    if (!state_->pointer_known.load(std::memory_order_acquire)) return std::nullopt;
    return os::PointerPosition{state_->pointer_x.load(std::memory_order_relaxed),
                               state_->pointer_y.load(std::memory_order_relaxed)};
  }
  // The metadata's bitmap is not read: the editor draws its own arrow.
  CursorType cursor_shape() override { return CursorType::arrow; }

private:
  std::shared_ptr<PortalCaptureState> state_;
};

// The portal paces its pictures by its own clock, a little off the ticker's: at the recording's own rate some
// ticks would find no new picture (about one in twenty here) although the screen changed. At twice the rate
// every tick has a fresh one.
uint32_t portal_stream_rate(uint32_t frame_rate) { return 2 * std::max<uint32_t>(frame_rate, 1); }

// The first picture fixes the recording's size: the whole stream (even sides), or the area's crop of it.
Status fix_capture_size(PortalCaptureState& state, const screencast::StreamFrame& frame) {
  const PixelSize even = even_size(frame.width, frame.height);
  if (state.area) {
    // The portal tells the monitor's size in points and streams pixels: their ratio is the monitor's scale.
    const double scale = state.logical_width ? static_cast<double>(frame.width) / state.logical_width : 1.0;
    PV_TRY(state.crop_box,
           area_crop_box(state.area->x, state.area->y, state.area->width, state.area->height, scale, even));
    state.capture = PixelSize{state.crop_box->width, state.crop_box->height};
  } else {
    state.capture = even;
  }
  state.pool = recording_texture_pool(state.device, state.capture);
  spdlog::info("Wayland capture stream {}x{}, recorded {}x{}", frame.width, frame.height, state.capture.width,
               state.capture.height);
  return ok();
}

}  // namespace

Status portal_frame_handler(PortalCaptureState& state, const screencast::StreamFrame& frame) {
  if (frame.pointer) {
    state.pointer_x.store(state.origin_x + frame.pointer->x, std::memory_order_relaxed);
    state.pointer_y.store(state.origin_y + frame.pointer->y, std::memory_order_relaxed);
    state.pointer_known.store(true, std::memory_order_release);
    // Where the take's clicks from the input devices land (they carry no position of their own).
    input_capture::publish_stream_pointer({state.origin_x + frame.pointer->x, state.origin_y + frame.pointer->y});
  }
  if (frame.pixels.empty()) return ok();  // the pointer moved over an unchanged picture
  if (!state.pool) PV_TRY_STATUS(fix_capture_size(state, frame));
  PV_TRY(std::shared_ptr<os::gpu::Texture2D> target, state.pool->acquire());
  if (!target) {
    ++state.dropped_frames;  // every texture is still held by the slot or the encoder
    return ok();
  }
  const os::capture::FrameView view{frame.pixels, frame.row_pitch, frame.width,
                                    frame.height, frame.width,     frame.height};
  {
    auto lock = state.device->lock();
    copy_frame_into(view, state.crop_box ? state.crop_box->x : 0, state.crop_box ? state.crop_box->y : 0, *target);
    if (frame.order == screencast::PixelOrder::rgbx) {
      std::span<uint8_t> pixels = target->pixels(0);
      const size_t row_bytes = size_t{target->desc().width} * os::gpu::bytes_per_pixel;
      for (uint32_t row = 0; row < target->desc().height; ++row) {
        screencast::swap_red_and_blue(pixels.subspan(row * target->row_pitch(), row_bytes));
      }
    }
  }
  state.frame_slot->publish(std::shared_ptr<const os::gpu::Texture2D>(target));
  ++state.kept_frames;
  if (state.first_frame_sender) {
    const uint64_t unix_ns = input_capture::unix_time_ns();
    spdlog::info("[TIMING] First Wayland capture frame captured, PTS: {} ns", unix_ns);
    state.first_frame_sender->send(unix_ns);
    state.first_frame_sender.reset();
  }
  return ok();
}

Result<CaptureOutcome> portal_capture_session(VideoCaptureParams params) {
  const CaptureConfig& config = params.config;
  PV_TRY(media_io::D3d11Device device, media_io::create_d3d11_device());

  screencast::PortalRequest request;
  request.source = std::holds_alternative<desktop::WindowTarget>(config.target) ? screencast::SourceKind::window
                                                                                : screencast::SourceKind::monitor;
  const std::filesystem::path token_file = screencast_token_file(request.source);
  request.restore_token = load_screencast_token(token_file);
  auto opened = screencast::PortalSession::open(request);
  if (!opened) {
    // Kept as the session's failure too, so that the take's status says why no frame comes.
    params.failure->keep(opened.error());
    return std::move(opened).error();
  }
  std::unique_ptr<screencast::PortalSession> portal = std::move(*opened);
  if (portal->restore_token() != request.restore_token) {
    if (Status kept = save_screencast_token(token_file, portal->restore_token()); !kept)
      spdlog::warn("{}", kept.error().to_string());
  }
  const screencast::PortalStream granted = portal->stream();
  spdlog::info("Wayland capture: portal stream node {} at {},{} size {}x{}, pointer {}{}", granted.node_id, granted.x,
               granted.y, granted.width, granted.height, screencast::cursor_mode_name(portal->cursor_mode()),
               request.restore_token.empty() ? "" : " (permission restored)");

  auto state = std::make_shared<PortalCaptureState>();
  auto [first_sender, first_receiver] = make_one_shot<uint64_t>();
  state->first_frame_sender.emplace(std::move(first_sender));
  state->device = device.device;
  state->frame_slot = std::make_shared<FrameSlot<os::gpu::Texture2D>>();
  state->failure = params.failure;
  state->origin_x = granted.x;
  state->origin_y = granted.y;
  state->logical_width = granted.width;
  if (const auto* area = std::get_if<desktop::AreaTarget>(&config.target)) {
    state->area = *area;
  }
  const bool pointer_metadata = portal->cursor_mode() == screencast::CursorMode::metadata;

  std::unique_ptr<screencast::PipeWireStream> stream;
  BackendSession run;
  run.params = &params;
  run.video_path = config.output_dir / raw_video_name;
  run.missing_video_text = "The Wayland capture encoder finished without creating ";
  run.log_prefix = "Wayland capture ";
  run.start_capture = [&]() -> Status {
    PV_TRY(stream, screencast::PipeWireStream::start(
                       portal->take_pipewire_fd(), granted.node_id, portal_stream_rate(config.frame_rate),
                       [state](const screencast::StreamFrame& frame) {
                         std::lock_guard lock(state->mutex);
                         if (Status handled = portal_frame_handler(*state, frame); !handled) {
                           spdlog::error("Wayland capture frame error: {}", handled.error().to_string());
                           state->failure->keep(handled.error().context("Screen capture failed"));
                         }
                       },
                       [failure = params.failure](const Error& ended) {
                         spdlog::error("Wayland capture ended: {}", ended.to_string());
                         failure->keep(ended.context("Screen capture ended"));
                       }));
    spdlog::info("Wayland capture stream started");
    return ok();
  };
  run.stop_capture = [&] {
    if (stream) stream->close();  // no picture arrives after this
    std::lock_guard lock(state->mutex);
    state->first_frame_sender.reset();  // with no picture kept, this ends the encoder's wait
    spdlog::info("Wayland capture kept {} frames", state->kept_frames);
    if (state->dropped_frames > 0) {
      spdlog::info("Wayland capture dropped {} frames while every pooled texture was in use", state->dropped_frames);
    }
  };
  const PixelSize asked = config.capture_width && config.capture_height
                              ? encoded_size(config.capture_width, config.capture_height)
                              : PixelSize{};
  // The stream's size and slot are known from its first picture: without a size asked for, the recording is
  // encoded at the captured size (fitted into the largest size).
  TextureEncoderInputs encoder_inputs{
      std::move(first_receiver),  run.video_path,         device.device_manager, nullptr, PixelSize{}, PixelSize{},
      take_ticker_inputs(params), config.wrap_video_sink, "Wayland capture "};
  encoder_inputs.settle_from_first_frame = [state, asked](TextureEncoderInputs& in) {
    std::lock_guard lock(state->mutex);
    in.capture = state->capture;
    in.frame_slot = state->frame_slot;
    in.encoded = asked.width && asked.height ? asked : encoded_size(in.capture.width, in.capture.height);
  };
  // Without cursor metadata the pointer is in the picture and nowhere else: an X pointer (Xwayland's) knows
  // it only over X windows, and the editor would draw a second one.
  encoder_inputs.ticker.open_sampler = [state, pointer_metadata]() -> std::unique_ptr<PointerSampler> {
    if (!pointer_metadata) return blind_pointer_sampler();
    return std::make_unique<StreamPointerSampler>(state);
  };
  run.encode = [&] { return texture_encoder_thread(std::move(encoder_inputs)); };
  return run_backend_session(run);
}

}  // namespace pv::capture
