#pragma once
// The usage queue file `client-events.json`: the installation id and the events not yet delivered, compact
// JSON with the keys in declaration order. Only the reporter thread reads and writes it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "common/error.h"
#include "records/usage.h"

namespace pv::client_events {

inline constexpr std::string_view usage_queue_name = "client-events.json";
inline constexpr uint64_t usage_queue_max_bytes = 1'048'576;
inline constexpr std::string_view usage_queue_too_large = "Usage queue exceeds its size limit";
// Events older than a week, or more than five minutes ahead of the clock, are not worth sending.
inline constexpr uint64_t usage_retention_past_ms = 604'800'000;
inline constexpr uint64_t usage_retention_future_ms = 300'000;
inline constexpr size_t usage_max_pending = 2'000;

// The queue in the file; none when the file does not exist. Fails on a file that cannot be read, is above
// the size limit or is not a queue (the file is left as it is).
Result<std::optional<records::Queue>> load_usage_queue(const std::filesystem::path& path);

// Writes the queue to `client-events.tmp` beside `path`, then renames it over `path`.
Status save_usage_queue(const std::filesystem::path& path, const records::Queue& queue);

// Keeps, in order, the events inside [now - 7 days, now + 5 minutes] (both bounds kept), then at most the
// last 2,000 of them.
void trim_pending(records::Queue& queue, uint64_t now_ms);

}  // namespace pv::client_events
