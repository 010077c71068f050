#include "updater_service/download_rate.h"

#include <algorithm>
#include <cmath>

namespace pv::updater {

double DownloadRate::tick(Clock::time_point now, uint64_t bytes) {
  double dt = std::max(std::chrono::duration<double>(now - last_tick_).count(), 0.001);
  double alpha = 1.0 - std::exp(-2.0 * dt);
  // The reporter never lowers the count; a lower one is read as no progress.
  double delta = bytes >= last_bytes_ ? static_cast<double>(bytes - last_bytes_) : 0.0;
  rate_ += alpha * (delta / dt - rate_);
  last_tick_ = now;
  last_bytes_ = std::max(bytes, last_bytes_);
  return rate_;
}

std::chrono::steady_clock::time_point next_tick(std::chrono::steady_clock::time_point due,
                                                std::chrono::steady_clock::time_point now,
                                                std::chrono::steady_clock::duration period) {
  auto next = due + period;
  if (next > now) return next;
  auto behind = (now - due) / period;  // whole periods already passed
  return due + (behind + 1) * period;
}

}  // namespace pv::updater
