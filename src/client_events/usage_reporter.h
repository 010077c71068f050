#pragma once
// The usage reporter: one thread per run that owns the queue file, keeps the pending events bounded, saves
// them when they change and at most once a minute hands the oldest 50 to a delivery attempt.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "client_events/usage_channel.h"
#include "common/error.h"
#include "records/usage.h"

namespace pv::client_events {

inline constexpr size_t usage_batch_size = 50;
inline constexpr std::string_view usage_delivery_deferred = "[Usage] Delivery deferred; keeping the pending batch";
inline constexpr std::string_view usage_reporting_stopped = "[Usage] Background reporting stopped: ";

// One delivery attempt: the acknowledged ids, or a failure (whose text the reporter does not show).
using DeliverBatch = std::function<Result<std::set<std::string>>(const std::string& installation_id,
                                                                 const std::vector<records::Event>& batch)>;

struct ReporterOptions {
  std::chrono::milliseconds receive_timeout{30'000};
  std::chrono::milliseconds min_delivery_gap{60'000};
  std::function<std::chrono::system_clock::time_point()> wall_clock = [] { return std::chrono::system_clock::now(); };
  std::function<std::chrono::steady_clock::time_point()> monotonic_clock = [] {
    return std::chrono::steady_clock::now();
  };
  // Builds the delivery client once, after the queue was read; a failure stops reporting with its text.
  std::function<Result<DeliverBatch>()> make_delivery;
  // Where the two standard-error lines go (standard error in the program).
  std::function<void(std::string_view line)> print_line;
};

// Runs until the channel closes (success) or a failure that ends reporting for the run.
Status run_usage_reporter(const std::filesystem::path& data_dir, UsageReceiver& receiver,
                          const std::atomic<bool>& enabled, const ReporterOptions& options);

// The thread body: run_usage_reporter, then "[Usage] Background reporting stopped: <text>" on a failure.
void usage_reporter_thread(UsageReceiver receiver, const std::filesystem::path& data_dir,
                           const std::atomic<bool>& enabled, const ReporterOptions& options);

}  // namespace pv::client_events
