#pragma once
// What the threads of one recording share: the stop flag, the count of frames written, the first frame's
// times and the pause clock. The recording session makes one and every thread it starts (the capture back end,
// its encoder and capture threads, the audio sources, the events writer) receives it, or a part of it, by
// shared pointer, so the struct lives until the last of them lets go.
//
// Threads: the atomics and the pause clock are safe from any thread (see pause_clock.h); the first-frame times
// are guarded by their own lock, which is held only to read or write them.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "common/pause_clock.h"

namespace pv {

// When the first frame was written, once on each clock.
class FirstFrameTimes {
public:
  using SteadyTime = std::chrono::steady_clock::time_point;

  // The moment media time 0 shows: when the encoder ticker took the first frame it wrote. The audio files are
  // lined up with it when they are muxed.
  void set_media_zero(SteadyTime t) {
    std::lock_guard lock(mutex_);
    media_zero_ = t;
    if (media_zero_mark_) media_zero_mark_(t);
  }
  // Told media time 0 whenever it is set, on the setting thread (to keep it on disk). Set before the
  // recording's threads start.
  void mark_media_zero_with(std::function<void(SteadyTime)> mark) {
    std::lock_guard lock(mutex_);
    media_zero_mark_ = std::move(mark);
  }
  [[nodiscard]] std::optional<SteadyTime> media_zero() const {
    std::lock_guard lock(mutex_);
    return media_zero_;
  }

  // The Unix time (ns) of the first frame, as the start confirmed it; the stop measures the wall-clock length
  // from it and the metadata keeps it.
  void set_unix_ns(uint64_t ns) {
    std::lock_guard lock(mutex_);
    unix_ns_ = ns;
  }
  [[nodiscard]] std::optional<uint64_t> unix_ns() const {
    std::lock_guard lock(mutex_);
    return unix_ns_;
  }

private:
  mutable std::mutex mutex_;
  std::optional<SteadyTime> media_zero_;             // guarded by mutex_
  std::optional<uint64_t> unix_ns_;                  // guarded by mutex_
  std::function<void(SteadyTime)> media_zero_mark_;  // guarded by mutex_
};

struct RecordingShared {
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> frames{0};  // frames of the video so far (its length in frames)
  // Set once the video is finished: the frame ticks the take lasted (more than `frames` when ticks the
  // encoder still owed were lost at the stop), the ticks among them that got no image of their own because
  // the encoder was too slow (the frame before lasts over them, or they were lost), and the frames that
  // repeat the image before because nothing newer had been captured by their time.
  std::atomic<uint64_t> take_ticks{0};
  std::atomic<uint64_t> dropped_frames{0};
  std::atomic<uint64_t> repeated_frames{0};
  // While the take runs: whether the encoder has fallen behind (ticks skipped or late, its queue growing), and
  // how far the recording stepped down for it (0 not at all, 1 a faster encoder preset, 2 also half the frame
  // rate for the rest of the take).
  std::atomic<bool> encoder_overloaded{false};
  std::atomic<uint8_t> overload_step{0};
  // The video's size, once its encoder started: a take whose window the desktop's dialog picked learns its
  // size only from the stream's first picture.
  std::atomic<uint32_t> video_width{0};
  std::atomic<uint32_t> video_height{0};
  FirstFrameTimes first_frame;
  PauseClock pause_clock;
};

// Views into one shared struct that keep all of it alive, for a thread that needs only one part.
inline std::shared_ptr<std::atomic<bool>> stop_flag_of(const std::shared_ptr<RecordingShared>& shared) {
  return {shared, &shared->stop};
}
inline std::shared_ptr<PauseClock> pause_clock_of(const std::shared_ptr<RecordingShared>& shared) {
  return {shared, &shared->pause_clock};
}

}  // namespace pv
