#pragma once
// The program's usage reporting: the endpoint setting and the reporter's timing, fixed before start-up.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace pv::client_events {

// PENNYVALE_USAGE_ENDPOINT, else the build's default (a CMake cache value).
std::string usage_endpoint();

struct UsageTiming {
  std::chrono::milliseconds receive_timeout{30'000};
  std::chrono::milliseconds min_delivery_gap{60'000};
};

// "<receive ms>,<gap ms>" (both positive whole numbers); none for any other text.
std::optional<UsageTiming> parse_usage_timing(std::string_view text);

// Replaces the reporter's timing; takes effect when reporting starts (call it before the setup hook runs).
// Only the test driver does this.
void set_usage_timing(UsageTiming timing);

}  // namespace pv::client_events
