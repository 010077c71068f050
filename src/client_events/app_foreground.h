#pragma once
// The `app_foreground` usage event: recorded when the program comes to the front, at most once a minute
// across the whole process (the setup hook at start and the window-event listener on focus share the limit).
//
// Any thread. Of two callers that pass the one-minute test at the same moment only one records: the shared
// time is read atomically and changed only by compare-and-swap.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

namespace pv::client_events {

// A minute between two foreground events, so switching back and forth between windows counts once.
inline constexpr uint64_t app_foreground_interval_ms = 60'000;

// The process-wide time of the last `app_foreground`, in Unix milliseconds; 0 before the first.
std::atomic<uint64_t>& last_app_foreground_ms();

// Now in whole Unix milliseconds; a clock before the epoch gives 0.
uint64_t unix_now_ms();

struct ForegroundInputs {
  uint64_t now_ms = 0;
  bool usage_enabled = false;
  bool reporter_started = false;
};

// The rule itself, on the given shared time: records through `record` and returns true when the event is due.
// Nothing changes (and nothing is recorded) while usage events are off or reporting never started.
bool record_app_foreground_if_due(std::atomic<uint64_t>& last_ms, const ForegroundInputs& inputs,
                                  const std::function<void(std::string_view)>& record);

// The rule with the real clock, the process-wide time and `record_usage_event`.
bool note_app_foreground();

// The window labels whose focus counts as the program coming to the front (the recording controls and the
// selection overlays do not).
bool is_foreground_window_label(std::string_view label);

}  // namespace pv::client_events
