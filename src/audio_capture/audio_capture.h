#pragma once
// Microphone and system-audio capture of a recording, each source on a thread of its own writing its samples,
// unconverted, into a WAV file of the recording folder. Pausing the recording drops audio while it lasts, so
// the files hold media time only, like the video.
//
// Threads: start_audio_capture and join_audio_capture run on the recording's video capture thread; each source
// runs audio_capture_thread on its own thread. Shared with them: the recording's stop flag and its pause clock
// (read only).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "audio_capture/audio_clock_correction.h"
#include "audio_capture/audio_source.h"
#include "audio_capture/wav_writer.h"
#include "common/error.h"
#include "common/pause_clock.h"
#include "os/audio/audio.h"

namespace pv::audio_capture {

using StopFlag = std::shared_ptr<std::atomic<bool>>;
using SharedPauseClock = std::shared_ptr<const PauseClock>;

// Shared-mode buffer of 100 ms (100-ns units); an empty queue is polled every 5 ms, well within it.
inline constexpr int64_t capture_buffer_duration = 1'000'000;
inline constexpr std::chrono::milliseconds empty_queue_poll{5};
// How long the starter waits for each source to report that it captures.
inline constexpr std::chrono::seconds audio_ready_timeout{5};

// The texts of a bounded wait that ran out and of a wait whose sender went away without a value.
inline constexpr const char* channel_timeout_text = "timed out waiting for a message";
inline constexpr const char* channel_closed_text = "the sending side closed without a message";

// When the first sample written to a source's file was captured, on the steady clock: set once by the
// capture thread, read by the mux to line the file up with the video.
class FirstSampleTime {
public:
  using Mark = std::function<void(std::chrono::steady_clock::time_point)>;
  FirstSampleTime() = default;
  // `mark` is told the time once, on the setting thread, when it is first set (to keep it on disk).
  explicit FirstSampleTime(Mark mark) : mark_(std::move(mark)) {}
  void set_once(std::chrono::steady_clock::time_point t) {
    std::lock_guard lock(mutex_);
    if (time_) return;
    time_ = t;
    if (mark_) mark_(t);
  }
  std::optional<std::chrono::steady_clock::time_point> get() const {
    std::lock_guard lock(mutex_);
    return time_;
  }

private:
  mutable std::mutex mutex_;
  std::optional<std::chrono::steady_clock::time_point> time_;
  Mark mark_;
};

// One capture thread and the result it leaves behind.
class AudioThread {
public:
  AudioThread(std::jthread thread, std::shared_ptr<std::optional<Status>> result,
              std::shared_ptr<const FirstSampleTime> first_sample = nullptr)
      : thread_(std::move(thread)), result_(std::move(result)), first_sample_(std::move(first_sample)) {}
  AudioThread(AudioThread&&) noexcept = default;
  AudioThread& operator=(AudioThread&&) noexcept = default;
  ~AudioThread();
  // Waits for the thread; nullopt when it ended abnormally (an uncaught failure inside it).
  std::optional<Status> join();
  std::shared_ptr<const FirstSampleTime> first_sample() const { return first_sample_; }

private:
  std::jthread thread_;
  std::shared_ptr<std::optional<Status>> result_;
  std::shared_ptr<const FirstSampleTime> first_sample_;
};

// The running audio capture of one recording.
struct AudioCapture {
  std::optional<AudioThread> system_audio;
  std::optional<AudioThread> microphone;
};

// Starts the enabled sources, the system audio first, waiting for each to capture. Neither enabled: nothing.
// Each records the device chosen for it (open_chosen_device). A source that fails to start sets the stop
// flag (which also stops the video threads), ends the threads already started and fails with
// "Unable to start {}: {}" or "{} did not initialize in time: {}".
Result<std::optional<AudioCapture>> start_audio_capture(bool system_audio, bool microphone,
                                                        const std::filesystem::path& output_dir, StopFlag stop,
                                                        SharedPauseClock pause_clock, const ChosenSources& chosen = {});

// Waits for both threads (the stop flag must be set) and returns the first error; an abnormal end is
// "{} thread panicked" with the joining label.
Status join_audio_capture(AudioCapture capture);

// The packet side of a capture client, so the loop can be driven by a fake in tests.
class PacketSource {
public:
  virtual ~PacketSource() = default;
  virtual Result<uint32_t> next_packet_size() = 0;
  virtual Result<os::audio::Packet> get_buffer() = 0;
  virtual Status release_buffer(uint32_t frames) = 0;
};

// Drains packets into the writer until the stop flag is seen with no packet waiting. While paused, packets
// are released unwritten; silent or data-less packets are written as zeros. The time of the first packet
// written goes to `first_sample` when one is given (with `clock`, once the take's first second has settled
// it, or at the stop for a shorter take); `clock`, when given, keeps the written frames on the
// steady clock (audio_clock_correction.h).
Status audio_capture_loop(PacketSource& packets, WavWriter& writer, uint32_t block_align, const std::atomic<bool>& stop,
                          const PauseClock& pause_clock, FirstSampleTime* first_sample = nullptr,
                          AudioClockCorrection* clock = nullptr);

}  // namespace pv::audio_capture
