#pragma once
// The one record of a recording's pauses. It answers three questions: is the recording paused right now, where
// does a capture time fall on the recording's media time line, and how much time has been paused in total.
//
// Every time that enters or leaves the clock is unsigned nanoseconds since the Unix epoch, taken by the caller
// from the wall clock; the clock never reads a clock itself, so it can be driven by tests with plain numbers.
//
// Threads: `pause` and `resume` are called by the command thread only; `media_time` (events writer) and
// `total_paused` (stop sequence) may run on any thread at the same time; `paused()` is a lock-free read meant
// for the capture loops, which look at it on every pass. No operation fails or calls out while holding the lock.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace pv {

class PauseClock {
public:
  // A closed pause: [start_ns, end_ns), end never before start.
  struct Interval {
    uint64_t start_ns;
    uint64_t end_ns;
    bool operator==(const Interval&) const = default;
  };

  PauseClock() = default;
  PauseClock(const PauseClock&) = delete;
  PauseClock& operator=(const PauseClock&) = delete;

  // Opens a pause at now. False when one is already open (the earlier start stays).
  bool pause(uint64_t now_ns);
  // Closes the open pause at now (at its start when now lies before it). False when none was open.
  bool resume(uint64_t now_ns);
  // The time t on the media line (t minus the pauses wholly before it), or nothing when t lies inside a pause,
  // the open one included. A pause's start is inside it, its end is not.
  std::optional<uint64_t> media_time(uint64_t t_ns) const;
  // All paused time, the open pause counted up to now; saturates instead of wrapping.
  uint64_t total_paused(uint64_t now_ns) const;

  // True from pause until resume. Read without the lock; a reader may see a change a moment late.
  bool paused() const { return paused_.load(std::memory_order_acquire); }

  // The closed pauses in the order they ended (for the session row and for tests).
  std::vector<Interval> intervals() const;

private:
  mutable std::mutex mutex_;
  std::optional<uint64_t> open_start_ns_;  // guarded by mutex_
  std::vector<Interval> intervals_;        // guarded by mutex_; ascending while the wall clock does not step back
  std::atomic<bool> paused_{false};        // written inside the lock, read outside it
};

}  // namespace pv
