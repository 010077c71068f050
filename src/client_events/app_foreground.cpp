#include "client_events/app_foreground.h"

#include <chrono>

#include "common/window_labels.h"
#include "client_events/client_events.h"

namespace pv::client_events {

std::atomic<uint64_t>& last_app_foreground_ms() {
  static std::atomic<uint64_t> last{0};
  return last;
}

uint64_t unix_now_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms < 0 ? 0 : static_cast<uint64_t>(ms);
}

bool record_app_foreground_if_due(std::atomic<uint64_t>& last_ms, const ForegroundInputs& inputs,
                                  const std::function<void(std::string_view)>& record) {
  if (!inputs.usage_enabled || !inputs.reporter_started) return false;
  uint64_t last = last_ms.load();
  // A clock set back counts as no time passed, until it is a minute past the stored time again.
  const uint64_t elapsed = inputs.now_ms < last ? 0 : inputs.now_ms - last;
  if (elapsed < app_foreground_interval_ms) return false;
  if (!last_ms.compare_exchange_strong(last, inputs.now_ms)) return false;
  record("app_foreground");
  return true;
}

bool note_app_foreground() {
  return record_app_foreground_if_due(last_app_foreground_ms(),
                                      {unix_now_ms(), usage_events_enabled(), usage_reporter_started()},
                                      [](std::string_view name) { record_usage_event(name); });
}

bool is_foreground_window_label(std::string_view label) {
  return label == window_labels::main || label == window_labels::camera || label == window_labels::settings ||
         label == window_labels::crop_editor;
}

}  // namespace pv::client_events
