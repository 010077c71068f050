#pragma once
// The server connection behind the objects of audio.h, shared by the files that implement them (not part of
// the module's interface: nothing outside src/os/audio includes it).

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/error.h"

namespace pv::os::audio {

using Clock = std::chrono::steady_clock;

// How long one exchange with the server (connecting, a query, the stream becoming ready) may take. A server
// that does not answer must fail the caller rather than hang it: the recording start waits for us.
inline constexpr std::chrono::milliseconds server_reply_timeout{3000};

inline std::string pa_error_text(int code) { return pa_strerror(code); }

// One server connection with its own event loop, driven from the owning thread's calls.
struct Connection {
  pa_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  std::string source_name;
  pa_sample_spec spec{};
  pa_channel_map map{};
  size_t block_align = 0;
  bool peeked = false;  // a fragment is held between get_buffer and release_buffer
  // Set by start: until the first data arrives, the time since then is owed to the file as silence.
  std::optional<Clock::time_point> started_at;
  uint64_t lead_in_frames = 0;       // silence handed out as the next packet, ahead of the first data
  Clock::time_point lead_in_time{};  // when the lead-in's next frame stands for
  Clock::time_point peek_time{};     // when the held fragment's first frame was captured
  const void* peek_data = nullptr;
  size_t peek_bytes = 0;

  ~Connection() {
    if (stream) {
      if (peeked) pa_stream_drop(stream);
      pa_stream_disconnect(stream);
      pa_stream_unref(stream);
    }
    if (context) {
      pa_context_disconnect(context);
      pa_context_unref(context);
    }
    if (loop) pa_mainloop_free(loop);
  }

  // Runs the event loop until done() holds; fails on a lost connection or when the reply takes too long.
  Status run_until(const std::function<bool()>& done, const char* what) {
    auto deadline = Clock::now() + server_reply_timeout;
    for (;;) {
      if (done()) return ok();
      if (pa_context_get_state(context) == PA_CONTEXT_FAILED || pa_context_get_state(context) == PA_CONTEXT_TERMINATED)
        return Error(std::string(what) + ": " + pa_error_text(pa_context_errno(context)));
      auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
      if (left.count() <= 0) return Error(std::string(what) + ": the sound server did not answer in time");
      if (pa_mainloop_prepare(loop, static_cast<int>(std::min<int64_t>(left.count(), 100000))) < 0 ||
          pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
        return Error(std::string(what) + ": the sound server connection's event loop failed");
    }
  }

  // Handles whatever the server has sent, without waiting.
  Status pump() {
    while (pa_mainloop_iterate(loop, 0, nullptr) > 0) {
    }
    auto cs = pa_context_get_state(context);
    if (cs == PA_CONTEXT_FAILED || cs == PA_CONTEXT_TERMINATED)
      return Error("the sound server connection was lost: " + pa_error_text(pa_context_errno(context)));
    if (stream && pa_stream_get_state(stream) != PA_STREAM_READY)
      return Error("the audio device was removed: " + pa_error_text(pa_context_errno(context)));
    return ok();
  }

  Status wait_operation(pa_operation* op, const char* what) {
    if (!op) return Error(std::string(what) + ": " + pa_error_text(pa_context_errno(context)));
    Status s = run_until([&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, what);
    pa_operation_cancel(op);
    pa_operation_unref(op);
    return s;
  }
};

}  // namespace pv::os::audio
