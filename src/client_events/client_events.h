#pragma once
// Usage events: the entry points the rest of the program calls. Reporting itself (the queue file, the
// reporter thread, delivery, the opt-out marker) is not built yet: until it is, reporting never starts, so
// `usage_reporter_started()` stays false and `record_usage_event` drops every event.
//
// Every function may be called from any thread and never fails or blocks.

#include <filesystem>
#include <optional>
#include <string_view>

namespace pv::client_events {

// Starts usage reporting with the application data folder (the first call only). Not built yet: does nothing.
void start_usage_reporting(const std::filesystem::path& app_data_dir, std::optional<std::string_view> endpoint = {});

// Whether the user allows usage events (true at start; the opt-out marker and the settings switch change it).
bool usage_events_enabled();

// Whether the reporter runs in this process (its sending end is set once reporting has started).
bool usage_reporter_started();

// Queues the named event when usage events are on and reporting has started; otherwise drops it.
void record_usage_event(std::string_view name);

}  // namespace pv::client_events
