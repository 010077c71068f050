#include "client_events/program_usage.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "client_events/client_events.h"
#include "client_events/usage_delivery.h"
#include "client_events/usage_reporter.h"

#ifndef PV_USAGE_ENDPOINT_DEFAULT
#define PV_USAGE_ENDPOINT_DEFAULT ""
#endif

namespace pv::client_events {
namespace {

std::mutex timing_mutex;
UsageTiming configured_timing;

UsageTiming current_timing() {
  std::lock_guard lock(timing_mutex);
  return configured_timing;
}

void run_program_reporter(UsageReceiver receiver, std::filesystem::path data_dir,
                          std::shared_ptr<const std::atomic<bool>> enabled) {
  const UsageTiming timing = current_timing();
  ReporterOptions options;
  options.receive_timeout = timing.receive_timeout;
  options.min_delivery_gap = timing.min_delivery_gap;
  options.make_delivery = []() -> Result<DeliverBatch> {
    auto client = std::make_shared<const net::Client>(usage_client_options());
    std::string endpoint = usage_endpoint();
    return DeliverBatch(
        [client, endpoint](const std::string& installation_id, const std::vector<records::Event>& batch) {
          return deliver_usage_batch(*client, endpoint, installation_id, batch);
        });
  };
  options.print_line = [](std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(stderr);
  };
  usage_reporter_thread(std::move(receiver), data_dir, *enabled, options);
}

std::optional<int64_t> positive_number(std::string_view text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
  return value;
}

}  // namespace

std::string usage_endpoint() {
  const char* setting = std::getenv("PENNYVALE_USAGE_ENDPOINT");
  return setting != nullptr && *setting != '\0' ? std::string(setting) : std::string(PV_USAGE_ENDPOINT_DEFAULT);
}

std::optional<UsageTiming> parse_usage_timing(std::string_view text) {
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto receive = positive_number(text.substr(0, comma));
  const auto gap = positive_number(text.substr(comma + 1));
  if (!receive || !gap) return std::nullopt;
  return UsageTiming{std::chrono::milliseconds(*receive), std::chrono::milliseconds(*gap)};
}

void set_usage_timing(UsageTiming timing) {
  std::lock_guard lock(timing_mutex);
  configured_timing = timing;
}

UsageRecorder& usage_recorder() {
  // Kept for the whole run: the detached reporter thread outlives every caller.
  static UsageRecorder* recorder = new UsageRecorder(run_program_reporter);
  return *recorder;
}

}  // namespace pv::client_events
