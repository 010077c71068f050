#pragma once
// Decides when a take's encoder cannot keep up and the recording should step down. The ticker tells it about
// every tick (whether the tick got a frame or was skipped because the writer was busy) and, for a written tick,
// how many frames wait in the writer's queue. A second of ticks is overloaded when more than a few per cent of
// them were skipped, or when the queue grew over it to at least half its capacity. Two overloaded seconds in
// a row, once the last step has settled, ask for the next step: first a faster encoder preset, then half the
// frame rate for the rest of the take; after that it only keeps saying the take is overloaded.
//
// Threads: one owner (the encoder thread); no locks.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace pv::capture {

enum class OverloadStep : uint8_t {
  none = 0,
  faster_preset = 1,     // the writer switches to a faster x264 preset
  lower_frame_rate = 2,  // every second tick gets no frame for the rest of the take
};

// More than this share of a second's ticks skipped is an overload: a tick or two of a scheduler hiccup is
// not, a writer that keeps missing ticks is (3 of 30 at 30 fps, 4 of 60 at 60 fps).
inline constexpr double kOverloadedSkipShare = 0.05;
// After a step the next one waits this long, so the step can show its effect first (the queue that built up
// drains, the new preset's frames reach the file). Measured on the clock, not in ticks: the ticks one long
// stall skipped all arrive at once, and they are one event, not seconds of overload.
inline constexpr std::chrono::seconds kStepSettle{2};
// Overloaded seconds in a row that make a step: one busy second (a window opening, another program starting)
// passes by itself, and a step lasts the rest of the take.
inline constexpr uint32_t kBusySecondsToStep = 2;
// The writer's queue is growing when it holds at least this many frames at the end of a second and more than
// at its start (the sink writer holds at most 6: at this depth it is within two frames of stalling its caller).
inline constexpr size_t kQueueGrowthDepth = 4;

class OverloadWatch {
public:
  // frame_rate: ticks per second (at least 1). can_step: whether the writer can step down at all (a fixed-rate
  // pipe cannot); without, the watch only reports the overload.
  OverloadWatch(uint32_t frame_rate, bool can_step);

  // One tick, at `now` on any steady clock. Answers the step to take now; none on most ticks.
  OverloadStep on_tick(bool skipped, size_t queued_frames, std::chrono::nanoseconds now);

  // Whether any second so far was overloaded.
  bool overloaded() const { return overloaded_; }
  OverloadStep step() const { return step_; }
  // What the last overloaded second looked like, for the log line of a step.
  uint32_t last_skipped() const { return last_skipped_; }
  uint32_t ticks_per_second() const { return frame_rate_; }
  size_t last_queue_depth() const { return last_queue_depth_; }

private:
  uint32_t frame_rate_;
  bool can_step_;
  bool overloaded_ = false;
  OverloadStep step_ = OverloadStep::none;
  uint32_t ticks_ = 0;    // of the current second
  uint32_t skipped_ = 0;  // of the current second
  std::optional<size_t> queue_at_start_;
  size_t queue_now_ = 0;
  std::optional<std::chrono::nanoseconds> stepped_at_;
  uint32_t busy_in_a_row_ = 0;
  uint32_t last_skipped_ = 0;
  size_t last_queue_depth_ = 0;
};

}  // namespace pv::capture
