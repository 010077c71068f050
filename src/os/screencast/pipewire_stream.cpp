#include "os/screencast/pipewire_stream.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

// The SPA headers build their parameter objects with C compound literals, which GCC accepts in C++ as an
// extension.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/utils/result.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#pragma GCC diagnostic pop

#include "common/system_error_text.h"

namespace pv::os::screencast {
namespace {

// The cursor metadata's room for the pointer's picture: the size asked for first, and the largest taken. A source
// offers one size of its own (GNOME's room is for 384-pixel cursors) and the two must meet, or the stream has
// no cursor metadata at all. Only the position is read.
constexpr uint32_t cursor_bitmap_side = 64;
constexpr uint32_t largest_cursor_bitmap_side = 1024;

constexpr int cursor_meta_size(uint32_t side) {
  return static_cast<int>(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) + side * side * 4);
}

void init_pipewire_once() {
  static std::once_flag once;
  std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"

// Raw 32-bit video in any size, variable rate up to max_frame_rate.
const spa_pod* format_param(spa_pod_builder* b, uint32_t max_frame_rate) {
  const spa_rectangle default_size = SPA_RECTANGLE(1920, 1080);
  const spa_rectangle min_size = SPA_RECTANGLE(1, 1);
  const spa_rectangle max_size = SPA_RECTANGLE(16384, 16384);
  const spa_fraction variable = SPA_FRACTION(0, 1);
  const spa_fraction max_rate = SPA_FRACTION(max_frame_rate, 1);
  const spa_fraction min_rate = SPA_FRACTION(1, 1);
  return static_cast<const spa_pod*>(spa_pod_builder_add_object(
      b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
      SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
      SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_RGBx,
                             SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBA),
      SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&default_size, &min_size, &max_size),
      SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&variable), SPA_FORMAT_VIDEO_maxFramerate,
      SPA_POD_CHOICE_RANGE_Fraction(&max_rate, &min_rate, &max_rate)));
}

constexpr uint32_t buffer_param_count = 4;

// Buffers in memory we can read (no DMA-BUF), and the header, cursor and crop metadata beside them.
void buffer_params(spa_pod_builder* b, const spa_pod* out[buffer_param_count]) {
  out[0] = static_cast<const spa_pod*>(
      spa_pod_builder_add_object(b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
                                 SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
  out[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
      SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
  out[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
      SPA_PARAM_META_size,
      SPA_POD_CHOICE_RANGE_Int(cursor_meta_size(cursor_bitmap_side), static_cast<int>(sizeof(spa_meta_cursor)),
                               cursor_meta_size(largest_cursor_bitmap_side))));
  out[3] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_VideoCrop),
      SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_region))));
}

#pragma GCC diagnostic pop

}  // namespace

struct PipeWireStream::State {
  pw_thread_loop* loop = nullptr;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  pw_stream* stream = nullptr;
  pw_registry* registry = nullptr;  // tells when the granted node goes away
  uint32_t node_id = 0;
  spa_hook registry_listener{};
  spa_hook core_listener{};
  spa_hook stream_listener{};
  StreamFrameHandler on_frame;
  StreamEndHandler on_end;
  spa_video_info_raw format{};
  bool has_format = false;
  bool streamed = false;  // the stream reached its streaming state once
  bool ended = false;     // the end handler was called
  std::atomic<uint64_t> delivered{0};

  void end(const Error& error) {
    if (ended) return;
    ended = true;
    if (on_end) on_end(error);
  }

  void destroy() {
    if (loop) {
      // Our own disconnection is no end of the source: the handler is not told of it.
      pw_thread_loop_lock(loop);
      ended = true;
      pw_thread_loop_unlock(loop);
      pw_thread_loop_stop(loop);  // no callback runs on the loop's thread after this
    }
    ended = true;
    if (stream) pw_stream_destroy(stream);
    if (registry) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
    if (core) pw_core_disconnect(core);
    if (context) pw_context_destroy(context);
    if (loop) pw_thread_loop_destroy(loop);
    stream = nullptr;
    registry = nullptr;
    core = nullptr;
    context = nullptr;
    loop = nullptr;
  }
};

namespace {

using State = PipeWireStream::State;

void on_core_error(void* data, uint32_t id, int, int res, const char* message) {
  auto* state = static_cast<State*>(data);
  if (id != PW_ID_CORE) return;
  state->end(Error(std::string("The screen-cast stream's PipeWire connection failed: ") +
                   (message ? message : spa_strerror(res))));
}

// The stream alone only pauses when its source's node is destroyed (the portal's back end ended, or the user
// stopped sharing); the node leaving the registry is the end.
void on_global_remove(void* data, uint32_t id) {
  auto* state = static_cast<State*>(data);
  if (id == state->node_id) state->end(Error("The screen-cast stream ended: the shared screen or window went away"));
}

void on_state_changed(void* data, pw_stream_state, pw_stream_state now, const char* error) {
  auto* state = static_cast<State*>(data);
  if (now == PW_STREAM_STATE_STREAMING) state->streamed = true;
  if (now == PW_STREAM_STATE_ERROR) {
    state->end(Error(std::string("The screen-cast stream failed: ") + (error ? error : "unknown error")));
  } else if (now == PW_STREAM_STATE_UNCONNECTED && state->streamed) {
    state->end(Error("The screen-cast stream ended: the shared screen or window went away"));
  }
}

void on_param_changed(void* data, uint32_t id, const spa_pod* param) {
  auto* state = static_cast<State*>(data);
  if (id != SPA_PARAM_Format || !param) return;
  uint32_t media_type = 0, media_subtype = 0;
  if (spa_format_parse(param, &media_type, &media_subtype) < 0) return;
  if (media_type != SPA_MEDIA_TYPE_video || media_subtype != SPA_MEDIA_SUBTYPE_raw) return;
  if (spa_format_video_raw_parse(param, &state->format) < 0) return;
  state->has_format = true;
  uint8_t buffer[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
  const spa_pod* params[buffer_param_count];
  buffer_params(&builder, params);
  pw_stream_update_params(state->stream, params, buffer_param_count);
}

std::optional<StreamPointer> pointer_of(spa_buffer* buffer) {
  auto* cursor =
      static_cast<spa_meta_cursor*>(spa_buffer_find_meta_data(buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)));
  if (!cursor || !spa_meta_cursor_is_valid(cursor)) return std::nullopt;
  return StreamPointer{cursor->position.x, cursor->position.y};
}

std::optional<StreamRegion> crop_of(spa_buffer* buffer) {
  auto* crop =
      static_cast<spa_meta_region*>(spa_buffer_find_meta_data(buffer, SPA_META_VideoCrop, sizeof(spa_meta_region)));
  if (!crop || !spa_meta_region_is_valid(crop) || crop->region.position.x < 0 || crop->region.position.y < 0)
    return std::nullopt;
  return StreamRegion{static_cast<uint32_t>(crop->region.position.x), static_cast<uint32_t>(crop->region.position.y),
                      crop->region.size.width, crop->region.size.height};
}

void on_process(void* data) {
  auto* state = static_cast<State*>(data);
  // Only the newest picture matters: older queued ones are handed back unread.
  pw_buffer* newest = nullptr;
  while (pw_buffer* b = pw_stream_dequeue_buffer(state->stream)) {
    if (newest) pw_stream_queue_buffer(state->stream, newest);
    newest = b;
  }
  if (!newest) return;
  spa_buffer* buffer = newest->buffer;
  const auto* header =
      static_cast<spa_meta_header*>(spa_buffer_find_meta_data(buffer, SPA_META_Header, sizeof(spa_meta_header)));
  const bool corrupted = header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED);
  spa_data& plane = buffer->datas[0];
  const uint32_t width = state->format.size.width, height = state->format.size.height;
  const size_t row_pitch = plane.chunk->stride > 0 ? static_cast<size_t>(plane.chunk->stride) : size_t{width} * 4;
  const size_t needed = row_pitch * height;
  const StreamRegion region = picture_region(width, height, crop_of(buffer));
  StreamFrame frame;
  frame.pointer = pointer_of(buffer);
  if (frame.pointer) {
    frame.pointer->x -= static_cast<int32_t>(region.x);
    frame.pointer->y -= static_cast<int32_t>(region.y);
  }
  const bool picture = state->has_format && !corrupted && plane.data && plane.chunk->size > 0 &&
                       plane.chunk->offset + needed <= plane.maxsize && width > 0 && height > 0;
  if (picture) {
    const size_t first = plane.chunk->offset + region.y * row_pitch + size_t{region.x} * 4;
    const size_t length = (region.height - 1) * row_pitch + size_t{region.width} * 4;
    frame.pixels = std::span<const uint8_t>(static_cast<const uint8_t*>(plane.data) + first, length);
    frame.row_pitch = row_pitch;
    frame.width = region.width;
    frame.height = region.height;
    const auto format = state->format.format;
    frame.order =
        (format == SPA_VIDEO_FORMAT_RGBx || format == SPA_VIDEO_FORMAT_RGBA) ? PixelOrder::rgbx : PixelOrder::bgrx;
  }
  if (picture || frame.pointer) {
    state->on_frame(frame);
    if (picture) state->delivered.fetch_add(1, std::memory_order_relaxed);
  }
  pw_stream_queue_buffer(state->stream, newest);
}

const pw_core_events core_events = [] {
  pw_core_events events{};
  events.version = PW_VERSION_CORE_EVENTS;
  events.error = on_core_error;
  return events;
}();

const pw_registry_events registry_events = [] {
  pw_registry_events events{};
  events.version = PW_VERSION_REGISTRY_EVENTS;
  events.global_remove = on_global_remove;
  return events;
}();

const pw_stream_events stream_events = [] {
  pw_stream_events events{};
  events.version = PW_VERSION_STREAM_EVENTS;
  events.state_changed = on_state_changed;
  events.param_changed = on_param_changed;
  events.process = on_process;
  return events;
}();

}  // namespace

StreamRegion picture_region(uint32_t width, uint32_t height, std::optional<StreamRegion> crop) {
  const StreamRegion whole{0, 0, width, height};
  if (!crop || crop->x >= width || crop->y >= height || crop->width == 0 || crop->height == 0) return whole;
  return StreamRegion{crop->x, crop->y, std::min(crop->width, width - crop->x),
                      std::min(crop->height, height - crop->y)};
}

void swap_red_and_blue(std::span<uint8_t> row) {
  for (size_t i = 0; i + 3 < row.size(); i += 4) std::swap(row[i], row[i + 2]);
}

PipeWireStream::PipeWireStream(std::unique_ptr<State> state) : state_(std::move(state)) {}

PipeWireStream::~PipeWireStream() { close(); }

void PipeWireStream::close() {
  if (state_) state_->destroy();
}

uint64_t PipeWireStream::delivered_frames() const { return state_->delivered.load(std::memory_order_relaxed); }

Result<std::unique_ptr<PipeWireStream>> PipeWireStream::start(int remote_fd, uint32_t node_id, uint32_t max_frame_rate,
                                                              StreamFrameHandler on_frame, StreamEndHandler on_end) {
  init_pipewire_once();
  auto state = std::make_unique<State>();
  state->on_frame = std::move(on_frame);
  state->on_end = std::move(on_end);
  state->loop = pw_thread_loop_new("pv-screencast", nullptr);
  if (!state->loop) {
    ::close(remote_fd);
    return Error("Failed to create the screen-cast stream's PipeWire loop");
  }
  state->context = pw_context_new(pw_thread_loop_get_loop(state->loop), nullptr, 0);
  if (!state->context) {
    ::close(remote_fd);
    state->destroy();
    return Error("Failed to create the screen-cast stream's PipeWire context");
  }
  if (pw_thread_loop_start(state->loop) < 0) {
    ::close(remote_fd);
    state->destroy();
    return Error("Failed to start the screen-cast stream's PipeWire loop");
  }
  pw_thread_loop_lock(state->loop);
  state->core = pw_context_connect_fd(state->context, remote_fd, nullptr, 0);  // takes the descriptor
  if (!state->core) {
    const int err = errno;
    pw_thread_loop_unlock(state->loop);
    state->destroy();
    return Error(std::string("Failed to connect to the screen cast's PipeWire remote: ") + system_error_message(err));
  }
  pw_core_add_listener(state->core, &state->core_listener, &core_events, state.get());
  state->node_id = node_id;
  state->registry = pw_core_get_registry(state->core, PW_VERSION_REGISTRY, 0);
  if (state->registry) {
    pw_registry_add_listener(state->registry, &state->registry_listener, &registry_events, state.get());
  }
  state->stream = pw_stream_new(state->core, "Pennyvale screen recording",
                                pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                  PW_KEY_MEDIA_ROLE, "Screen", nullptr));
  if (!state->stream) {
    pw_thread_loop_unlock(state->loop);
    state->destroy();
    return Error("Failed to create the screen-cast PipeWire stream");
  }
  pw_stream_add_listener(state->stream, &state->stream_listener, &stream_events, state.get());
  uint8_t buffer[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
  const spa_pod* params[1] = {format_param(&builder, max_frame_rate < 1 ? 1 : max_frame_rate)};
  const int connected = pw_stream_connect(
      state->stream, PW_DIRECTION_INPUT, node_id,
      static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
  pw_thread_loop_unlock(state->loop);
  if (connected < 0) {
    state->destroy();
    return Error(std::string("Failed to connect the screen-cast PipeWire stream: ") + spa_strerror(connected));
  }
  return std::unique_ptr<PipeWireStream>(new PipeWireStream(std::move(state)));
}

}  // namespace pv::os::screencast
