#include "client_events/client_events.h"

#include <atomic>

namespace pv::client_events {

namespace {
std::atomic<bool> enabled{true};
}

void start_usage_reporting(const std::filesystem::path&, std::optional<std::string_view>) {}

bool usage_events_enabled() { return enabled.load(std::memory_order_relaxed); }

bool usage_reporter_started() { return false; }

void record_usage_event(std::string_view) {}

}  // namespace pv::client_events
