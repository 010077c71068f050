#pragma once
// The download's speed estimate and its tick schedule: an exponentially weighted rate with a time constant
// of half a second, updated on ticks 100 ms apart; ticks that fall behind are skipped, never bunched.
// Pure; one owner.

#include <chrono>
#include <cstdint>

namespace pv::updater {

inline constexpr std::chrono::milliseconds progress_tick_period{100};

class DownloadRate {
public:
  using Clock = std::chrono::steady_clock;
  explicit DownloadRate(Clock::time_point start) : last_tick_(start) {}

  // dt = seconds since the last tick, at least 0.001; rate += (1 - e^(-2 dt)) * ((bytes - last) / dt - rate).
  double tick(Clock::time_point now, uint64_t bytes);
  [[nodiscard]] double rate() const { return rate_; }

private:
  Clock::time_point last_tick_;
  uint64_t last_bytes_ = 0;
  double rate_ = 0.0;
};

// The first tick after `due` that is not before `now`: due + period when on time, else the next multiple of
// the period after `now` counted from `due`.
std::chrono::steady_clock::time_point next_tick(std::chrono::steady_clock::time_point due,
                                                std::chrono::steady_clock::time_point now,
                                                std::chrono::steady_clock::duration period = progress_tick_period);

}  // namespace pv::updater
