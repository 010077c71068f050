#include "capture/encoder_ticker.h"

#include <spdlog/spdlog.h>

#include <thread>

#include "desktop/cursor_shape.h"
#include "input_capture/input_poller.h"

namespace pv::capture {
namespace {

using Clock = std::chrono::steady_clock;
constexpr uint64_t kNanosPerSecond = 1'000'000'000;

// Offset of tick k from the anchor, computed from k itself so rounding never accumulates over a long run.
std::chrono::nanoseconds tick_offset(uint64_t k, uint32_t fps) {
  return std::chrono::nanoseconds(static_cast<int64_t>(k * kNanosPerSecond / fps));
}

// Ticks from `tick` on that are a whole tick or more overdue at `now`.
uint64_t ticks_behind(Clock::time_point anchor, uint64_t tick, Clock::time_point now, uint32_t fps) {
  const int64_t elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - anchor).count();
  if (elapsed <= 0) return 0;
  const uint64_t overdue = static_cast<uint64_t>(elapsed) * fps / kNanosPerSecond;
  return overdue > tick ? overdue - tick : 0;
}

}  // namespace

std::chrono::nanoseconds tick_length(uint32_t frame_rate) {
  if (frame_rate <= 1) return std::chrono::seconds(1);
  return std::chrono::nanoseconds(kNanosPerSecond / frame_rate);
}

Clock::time_point SystemTickerClock::now() { return Clock::now(); }
void SystemTickerClock::sleep_until(Clock::time_point deadline) { std::this_thread::sleep_until(deadline); }
void SystemTickerClock::sleep_for(std::chrono::nanoseconds duration) { std::this_thread::sleep_for(duration); }
uint64_t SystemTickerClock::unix_now_ns() { return input_capture::unix_time_ns(); }

std::optional<os::PointerPosition> DevicePointerSampler::position() { return device_->pointer(); }
CursorType DevicePointerSampler::cursor_shape() { return desktop::current_cursor_shape(*device_); }

Result<std::unique_ptr<PointerSampler>> open_pointer_sampler() {
  auto device = os::open_input_device();
  if (!device) return std::move(device).error().context("Failed to open the pointer sampler");
  return std::unique_ptr<PointerSampler>(new DevicePointerSampler(std::move(*device)));
}

TickerReport run_encoder_ticker(const TickerInputs& in, const LatestFrameWriter& write_latest) {
  const uint32_t fps = in.frame_rate;
  RecordingShared& shared = *in.shared;
  const std::chrono::nanoseconds period = tick_length(fps);
  TickerClock& clock = *in.clock;
  TickerReport report;

  Clock::time_point anchor = clock.now();  // deadline of tick 0 of the current unpaused stretch
  uint64_t tick = 0;                       // ticks since the anchor
  bool resuming = false;
  uint64_t backlog = 0;  // overdue ticks carried over a pause

  auto send_sample = [&](uint64_t frame_index) {
    if (!in.frame_event_sender || !*in.frame_event_sender || !in.sampler) return;
    // A frame whose pointer is not known gets no sample: the editor uses the nearest known one (none at all
    // where the desktop drew the pointer into the picture) rather than a pointer parked in the corner.
    const std::optional<os::PointerPosition> position = in.sampler->position();
    if (!position) return;
    (void)(*in.frame_event_sender)(FrameEvent{frame_index, static_cast<double>(position->x),
                                              static_cast<double>(position->y), in.sampler->cursor_shape()});
  };
  // Ticks from `tick` on whose deadline is a whole tick or more past (the deadlines are truncated to whole
  // nanoseconds, so the count is checked against them).
  auto overdue_ticks = [&] {
    const Clock::time_point now = clock.now();
    uint64_t overdue = ticks_behind(anchor, tick, now, fps);
    while (now - (anchor + tick_offset(tick + overdue, fps)) >= period) ++overdue;
    return overdue;
  };
  OverloadWatch watch(fps, in.overdue == OverdueTicks::skip);
  uint64_t stride = 1;  // every stride-th tick gets a frame (2 once stepped down to half the rate)
  auto queued = [&]() -> size_t { return in.queued_frames ? in.queued_frames() : 0; };
  // One tick to the watch, and the step it asks for taken.
  auto watch_tick = [&](bool skipped) {
    const OverloadStep step = watch.on_tick(skipped, skipped ? 0 : queued(), clock.now().time_since_epoch());
    if (watch.overloaded() && !shared.encoder_overloaded.exchange(true, std::memory_order_acq_rel) &&
        in.overdue == OverdueTicks::fill) {
      spdlog::warn(
          "Encoder falling behind ({} of {} ticks late in a second, {} frames queued): the fixed-rate "
          "writer cannot step down",
          watch.last_skipped(), watch.ticks_per_second(), watch.last_queue_depth());
    }
    if (step == OverloadStep::none) return;
    shared.overload_step.store(static_cast<uint8_t>(step), std::memory_order_release);
    if (step == OverloadStep::faster_preset) {
      spdlog::warn(
          "Encoder falling behind ({} of {} ticks skipped in a second, {} frames queued): switching to a "
          "faster preset",
          watch.last_skipped(), watch.ticks_per_second(), watch.last_queue_depth());
      if (in.use_faster_preset) in.use_faster_preset();
    } else {
      stride = 2;
      spdlog::warn(
          "Encoder still falling behind ({} of {} ticks skipped in a second, {} frames queued): writing "
          "every second tick ({:.1f} fps) for the rest of the take",
          watch.last_skipped(), watch.ticks_per_second(), watch.last_queue_depth(), fps / 2.0);
    }
  };
  // Ticks that keep their index and frame event but get no frame.
  auto skip_ticks = [&](uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
      send_sample(shared.frames.fetch_add(1, std::memory_order_acq_rel));
      watch_tick(true);
    }
    report.skipped_ticks += count;
    tick += count;
  };

  while (!shared.stop.load(std::memory_order_acquire)) {
    if (shared.pause_clock.paused()) {
      if (!resuming) backlog = ticks_behind(anchor, tick, clock.now(), fps);
      resuming = true;
      clock.sleep_for(kPausedPoll);
      continue;
    }
    if (resuming) {
      // Media time resumes where it stopped: the paused stretch gets no ticks, but ticks that were overdue
      // before the pause are still owed to the video.
      anchor = clock.now() - tick_offset(backlog, fps);
      tick = 0;
      resuming = false;
    }

    if (in.overdue == OverdueTicks::skip && report.frames_written > 0) skip_ticks(overdue_ticks());
    if (stride > 1 && shared.frames.load(std::memory_order_relaxed) % stride != 0) {
      // Left out by the lower rate: the frame before lasts over this tick too.
      send_sample(shared.frames.fetch_add(1, std::memory_order_acq_rel));
      ++report.skipped_ticks;
      ++report.halved_rate_ticks;
      watch_tick(false);
      ++tick;
      const Clock::time_point next = anchor + tick_offset(tick, fps);
      if (next > clock.now()) clock.sleep_until(next);
      continue;
    }
    const Clock::time_point deadline = anchor + tick_offset(tick, fps);
    const bool catching_up = clock.now() - deadline >= period;
    const uint64_t frame_index = shared.frames.load(std::memory_order_relaxed);
    const Clock::time_point taken_at = clock.now();
    Result<bool> written = write_latest(frame_index);
    if (!written) {
      report.write_error = std::move(written).error();
      break;
    }
    if (*written) {
      const uint64_t n = shared.frames.fetch_add(1, std::memory_order_acq_rel);
      ++report.frames_written;
      if (catching_up) ++report.filled_ticks;
      if (n == 0) {
        const uint64_t unix_ns = clock.unix_now_ns();
        shared.first_frame.set_media_zero(taken_at);
        spdlog::info(fmt::runtime(in.first_frame_line), unix_ns);
        if (in.first_frame_sender) in.first_frame_sender(unix_ns);
      }
      send_sample(n);
      watch_tick(catching_up);
    }

    ++tick;
    const Clock::time_point next = anchor + tick_offset(tick, fps);
    if (next > clock.now()) clock.sleep_until(next);
    // Otherwise the next tick is already due: it runs at once (and skips or fills the gap).
  }

  uint64_t owed = resuming ? backlog : overdue_ticks();
  if (in.overdue == OverdueTicks::skip && report.frames_written > 0 && owed > 0 && !report.write_error) {
    // The video reaches the stop: the ticks owed but the last get no frame, the last gets the latest image.
    skip_ticks(owed - 1);
    const uint64_t frame_index = shared.frames.load(std::memory_order_relaxed);
    Result<bool> written = write_latest(frame_index);
    if (!written) {
      report.write_error = std::move(written).error();
    } else if (*written) {
      send_sample(shared.frames.fetch_add(1, std::memory_order_acq_rel));
      ++report.frames_written;
      owed = 0;
    }
  }
  report.ticks_behind_at_stop = owed;
  spdlog::info(
      "Encoder ticker stopped after {} frames at {} fps: {} filled to keep up, {} skipped ({} of them at "
      "half the rate), {} ticks behind at stop",
      report.frames_written, fps, report.filled_ticks, report.skipped_ticks, report.halved_rate_ticks,
      report.ticks_behind_at_stop);
  return report;
}

}  // namespace pv::capture
