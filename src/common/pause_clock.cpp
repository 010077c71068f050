#include "common/pause_clock.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace pv {
namespace {

uint64_t saturating_add(uint64_t a, uint64_t b) {
  const uint64_t max = std::numeric_limits<uint64_t>::max();
  return b > max - a ? max : a + b;
}

// b - a, or 0 when b lies before a.
uint64_t span(uint64_t a, uint64_t b) { return b > a ? b - a : 0; }

}  // namespace

bool PauseClock::pause(uint64_t now_ns) {
  std::lock_guard lock(mutex_);
  if (open_start_ns_) return false;
  open_start_ns_ = now_ns;
  paused_.exchange(true, std::memory_order_acq_rel);
  return true;
}

bool PauseClock::resume(uint64_t now_ns) {
  std::lock_guard lock(mutex_);
  std::optional<uint64_t> start = std::exchange(open_start_ns_, std::nullopt);
  if (!start) return false;
  intervals_.push_back({*start, std::max(now_ns, *start)});
  paused_.exchange(false, std::memory_order_acq_rel);
  return true;
}

std::optional<uint64_t> PauseClock::media_time(uint64_t t_ns) const {
  std::lock_guard lock(mutex_);
  uint64_t before = 0;
  for (const Interval& interval : intervals_) {
    if (t_ns < interval.start_ns) break;  // this and every later pause lies after t
    if (t_ns < interval.end_ns) return std::nullopt;
    before = saturating_add(before, span(interval.start_ns, interval.end_ns));
  }
  if (open_start_ns_ && t_ns >= *open_start_ns_) return std::nullopt;
  return span(before, t_ns);
}

uint64_t PauseClock::total_paused(uint64_t now_ns) const {
  std::lock_guard lock(mutex_);
  uint64_t sum = 0;
  for (const Interval& interval : intervals_) sum = saturating_add(sum, span(interval.start_ns, interval.end_ns));
  if (open_start_ns_) sum = saturating_add(sum, span(*open_start_ns_, now_ns));
  return sum;
}

std::vector<PauseClock::Interval> PauseClock::intervals() const {
  std::lock_guard lock(mutex_);
  return intervals_;
}

}  // namespace pv
