#include "client_events/usage_reporter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "client_events/client_events.h"
#include "client_events/os_error_text.h"
#include "client_events/usage_id.h"
#include "client_events/usage_queue.h"

namespace pv::client_events {

Status run_usage_reporter(const std::filesystem::path& data_dir, UsageReceiver& receiver,
                          const std::atomic<bool>& enabled, const ReporterOptions& options) {
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec) return os_error(ec.value());
  const std::filesystem::path queue_path = data_dir / usage_queue_name;
  PV_TRY(std::optional<records::Queue> stored, load_usage_queue(queue_path));
  records::Queue queue = stored ? std::move(*stored) : records::Queue{new_usage_id(), {}};
  PV_TRY(DeliverBatch deliver, options.make_delivery());
  std::optional<std::chrono::steady_clock::time_point> last_attempt;

  for (;;) {
    bool changed = false;
    auto received = receiver.receive_for(options.receive_timeout);
    if (received && std::holds_alternative<ChannelEnded>(*received)) return ok();
    if (received) {
      UsageMessage& message = std::get<UsageMessage>(*received);
      if (std::holds_alternative<ClearPending>(message)) {
        changed = !queue.pending.empty();
        queue.pending.clear();
      } else {
        records::Event& event = std::get<records::Event>(message);
        const bool known = std::any_of(queue.pending.begin(), queue.pending.end(),
                                       [&](const records::Event& e) { return e.id == event.id; });
        if (enabled.load() && !known) {
          queue.pending.push_back(std::move(event));
          changed = true;
        }
      }
    }
    const size_t length = queue.pending.size();
    if (!enabled.load()) queue.pending.clear();
    trim_pending(queue, usage_time_ms(options.wall_clock()));
    if (changed || queue.pending.size() != length) PV_TRY_STATUS(save_usage_queue(queue_path, queue));
    if (queue.pending.empty() || !enabled.load()) continue;

    const auto now = options.monotonic_clock();
    if (last_attempt && now - *last_attempt < options.min_delivery_gap) continue;
    last_attempt = now;
    const std::vector<records::Event> batch(
        queue.pending.begin(),
        queue.pending.begin() + static_cast<ptrdiff_t>(std::min(queue.pending.size(), usage_batch_size)));
    Result<std::set<std::string>> acknowledged = deliver(queue.installation_id, batch);
    if (!acknowledged) {
      options.print_line(usage_delivery_deferred);
      continue;
    }
    std::erase_if(queue.pending, [&](const records::Event& e) { return acknowledged->count(e.id) > 0; });
    PV_TRY_STATUS(save_usage_queue(queue_path, queue));
  }
}

void usage_reporter_thread(UsageReceiver receiver, const std::filesystem::path& data_dir,
                           const std::atomic<bool>& enabled, const ReporterOptions& options) {
  Status status = run_usage_reporter(data_dir, receiver, enabled, options);
  if (!status) options.print_line(std::string(usage_reporting_stopped) + status.error().to_string());
}

}  // namespace pv::client_events
