#include "capture/overload_watch.h"

#include <algorithm>

namespace pv::capture {

OverloadWatch::OverloadWatch(uint32_t frame_rate, bool can_step)
    : frame_rate_(std::max<uint32_t>(frame_rate, 1)), can_step_(can_step) {}

OverloadStep OverloadWatch::on_tick(bool skipped, size_t queued_frames, std::chrono::nanoseconds now) {
  ++ticks_;
  if (skipped) {
    ++skipped_;
  } else {
    if (!queue_at_start_) queue_at_start_ = queued_frames;
    queue_now_ = queued_frames;
  }
  if (ticks_ < frame_rate_) return OverloadStep::none;

  const bool too_many_skipped = static_cast<double>(skipped_) > kOverloadedSkipShare * frame_rate_;
  const bool queue_growing = queue_at_start_ && queue_now_ >= kQueueGrowthDepth && queue_now_ > *queue_at_start_;
  const bool busy_second = too_many_skipped || queue_growing;
  if (busy_second) {
    overloaded_ = true;
    last_skipped_ = skipped_;
    last_queue_depth_ = queue_now_;
  }
  ticks_ = 0;
  skipped_ = 0;
  queue_at_start_.reset();

  busy_in_a_row_ = busy_second ? busy_in_a_row_ + 1 : 0;
  if (busy_in_a_row_ < kBusySecondsToStep || !can_step_ || step_ == OverloadStep::lower_frame_rate)
    return OverloadStep::none;
  if (stepped_at_ && now - *stepped_at_ < kStepSettle) return OverloadStep::none;
  step_ = step_ == OverloadStep::none ? OverloadStep::faster_preset : OverloadStep::lower_frame_rate;
  stepped_at_ = now;
  return step_;
}

}  // namespace pv::capture
