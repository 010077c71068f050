#pragma once
// The fixed-rate loop both encoder threads run: every tick it writes the latest frame of the FrameSlot, counts
// it, signals the first one and takes a pointer sample for it.
//
// The video keeps a constant frame rate whose media time equals the unpaused elapsed time: frame i is shown at
// i / fps and has frame event i. Ticks are paced against absolute deadlines. When the writer falls behind (a
// slow CPU encoder on a busy machine), the ticks it missed are either skipped or filled:
// - skipped (a writer that stamps each frame with its index's time): the overdue ticks keep their indices and
//   frame events but get no frame, so the frame written before them lasts until the next one; a writer that
//   stays slow drops every second or third tick, evenly, and never falls further behind. At the stop the
//   last frame is written once more at the final tick, so the video lasts as long as the take.
// - filled (a writer at a fixed rate, which cannot leave a gap): the latest frame is written again as soon as
//   the writer is free; a writer that stays slow falls behind and the ticks it owes at the stop are lost.
// Either way the video stays in step with the audio, which keeps real time. While paused nothing is written
// and the deadlines restart on resume, so paused time never reaches the video.
//
// A writer that keeps falling behind (overload_watch.h) makes a skipping ticker step down, each step logged
// once: first the writer switches to a faster preset, then every second tick gets no frame for the rest of
// the take (half the frame rate; the ticks keep their indices and frame events). A filling ticker cannot step
// down; it only reports the overload. Both show in the shared state while the take runs.
//
// Threads: runs on the back end's encoder thread. It reads the stop flag and the paused flag (atomics), loads
// the slot (never waits for the capture side) and sends frame events without waiting.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "capture/capture_params.h"
#include "capture/frame_slot.h"
#include "capture/overload_watch.h"
#include "common/error.h"
#include "common/pause_clock.h"
#include "os/input/input.h"

namespace pv::capture {

// 1 s at 1 fps, else 1e9 / fps ns truncated (30 fps: 33,333,333 ns). The rate is at least 1.
std::chrono::nanoseconds tick_length(uint32_t frame_rate);

// How long the ticker sleeps between looks at the paused flag.
inline constexpr std::chrono::milliseconds kPausedPoll{10};

// Time as the ticker sees it; tests drive it by hand.
class TickerClock {
public:
  virtual ~TickerClock() = default;
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual void sleep_until(std::chrono::steady_clock::time_point deadline) = 0;
  virtual void sleep_for(std::chrono::nanoseconds duration) = 0;
  virtual uint64_t unix_now_ns() = 0;
};

class SystemTickerClock final : public TickerClock {
public:
  std::chrono::steady_clock::time_point now() override;
  void sleep_until(std::chrono::steady_clock::time_point deadline) override;
  void sleep_for(std::chrono::nanoseconds duration) override;
  uint64_t unix_now_ns() override;
};

// The pointer sample of each frame.
class PointerSampler {
public:
  virtual ~PointerSampler() = default;
  virtual std::optional<os::PointerPosition> position() = 0;
  virtual CursorType cursor_shape() = 0;
};

// A sampler on its own X connection (open it on the encoder thread).
class DevicePointerSampler final : public PointerSampler {
public:
  explicit DevicePointerSampler(std::unique_ptr<os::InputDevice> device) : device_(std::move(device)) {}
  std::optional<os::PointerPosition> position() override;
  CursorType cursor_shape() override;

private:
  std::unique_ptr<os::InputDevice> device_;
};

// A DevicePointerSampler on a new X connection of its own.
Result<std::unique_ptr<PointerSampler>> open_pointer_sampler();

// What the ticker does with ticks the writer was too slow for (see the top of this file).
enum class OverdueTicks { fill, skip };

struct TickerInputs {
  uint32_t frame_rate = 30;  // at least 1
  OverdueTicks overdue = OverdueTicks::fill;
  // Read: the stop flag and the paused flag; written: the frame counter and the first frame's media zero.
  RecordingShared* shared = nullptr;
  FirstFrameSender first_frame_sender;                   // may be empty
  const FrameEventSender* frame_event_sender = nullptr;  // nothing: no pointer samples
  PointerSampler* sampler = nullptr;                     // required when frame events are sent
  TickerClock* clock = nullptr;
  // The back end's first-frame log line with one {} for the Unix time in ns.
  std::string first_frame_line = "First frame encoded, PTS: {} ns";
  // Frames waiting in the writer's queue (empty: none are counted).
  std::function<size_t()> queued_frames;
  // Switches the writer to a faster preset from its next frame on (empty: it has none).
  std::function<void()> use_faster_preset;
};

struct TickerReport {
  uint64_t frames_written = 0;
  uint64_t filled_ticks = 0;       // frames written a whole tick or more after their time, to catch up
  uint64_t skipped_ticks = 0;      // ticks that got no frame (the one before lasts over them)
  uint64_t halved_rate_ticks = 0;  // of them, those left out by the step down to half the frame rate
  uint64_t ticks_behind_at_stop = 0;
  std::optional<Error> write_error;  // the writer's error that ended the loop (the back end logs it)
};

// Writes the latest frame (if any) with the index it gets in the file; answers whether there was a frame.
using LatestFrameWriter = std::function<Result<bool>(uint64_t frame_index)>;

TickerReport run_encoder_ticker(const TickerInputs& inputs, const LatestFrameWriter& write_latest);

// The ticker over a FrameSlot: `write` gets the frame and its index in the file (its media time is
// index / fps). The same frame object repeats until a newer one is published, so a back end can recognise a
// repeat by identity and encode it cheaply.
template <class Frame>
TickerReport run_encoder_ticker(const TickerInputs& inputs, const FrameSlot<Frame>& slot,
                                const std::function<Status(const Frame&, uint64_t)>& write) {
  return run_encoder_ticker(inputs, [&](uint64_t frame_index) -> Result<bool> {
    std::shared_ptr<const Frame> frame = slot.load();
    if (!frame) return false;
    PV_TRY_STATUS(write(*frame, frame_index));
    return true;
  });
}

}  // namespace pv::capture
