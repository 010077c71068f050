#pragma once
// What a video capture back end receives for one recording, and the shared pieces it hands to its encoder
// ticker. Built by the session start; moved into the video capture thread, which owns it until the back end
// returns (releasing the frame-event and first-frame senders then ends those channels for this thread).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "common/guarded.h"
#include "common/pause_clock.h"
#include "desktop/capture_target.h"
#include "desktop/platform_records.h"

namespace pv::pal {

// Tries to hand a frame sample to the events writer without waiting; a full or closed channel drops it.
using FrameEventSender = std::function<bool(FrameEvent)>;
// Sends the Unix time (ns) of the first encoded frame once; a failed send is ignored.
using FirstFrameSender = std::function<void(uint64_t)>;

// The monotonic time of the first frame written, shared by the back end, its ticker and the stop sequence.
struct FirstFrameLock {
  std::mutex mutex;
  // The moment media time 0 shows: when the ticker took the first frame it wrote. The audio files are lined
  // up with it when they are muxed. Guarded by mutex.
  std::optional<std::chrono::steady_clock::time_point> media_zero;
};

// The lock's media_zero, read under its lock; nullopt without a lock or before the first frame.
inline std::optional<std::chrono::steady_clock::time_point> media_zero_of(const std::shared_ptr<FirstFrameLock>& lock) {
  if (!lock) return std::nullopt;
  std::lock_guard guard(lock->mutex);
  return lock->media_zero;
}

struct CaptureConfig {
  std::filesystem::path output_dir;  // the video and audio files are created here
  CaptureTarget target;
  std::shared_ptr<PauseClock> pause_clock;  // the back ends read only its paused flag
  std::optional<FrameEventSender> frame_event_sender;
  uint32_t frame_rate = 30;
  uint32_t capture_width = 0;  // the requested output size
  uint32_t capture_height = 0;
  bool mic_enabled = false;
  bool audio_enabled = false;
};

struct VideoCaptureParams {
  // Blocks until the stop message arrives or its sending end is gone.
  std::function<void()> wait_for_stop;
  FirstFrameSender first_frame_sender;
  CaptureConfig config;
  std::shared_ptr<std::atomic<bool>> stop_flag = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<uint64_t>> frame_counter = std::make_shared<std::atomic<uint64_t>>(0);
  std::shared_ptr<FirstFrameLock> first_frame = std::make_shared<FirstFrameLock>();
  // The first failure of the session's threads; the back end returns it once the files are finished.
  std::shared_ptr<FirstFailure> failure = std::make_shared<FirstFailure>();
};

}  // namespace pv::pal
