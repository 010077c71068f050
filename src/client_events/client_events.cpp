#include "client_events/client_events.h"

#include <cstdio>
#include <system_error>
#include <thread>

#include "client_events/usage_id.h"
#include "client_events/usage_preference.h"

namespace pv::client_events {

UsageRecorder::UsageRecorder(ReporterEntry reporter, WallClock clock)
    : reporter_(std::move(reporter)), clock_(std::move(clock)), enabled_(std::make_shared<std::atomic<bool>>(true)) {}

UsageRecorder::~UsageRecorder() {
  delete data_dir_.load();
  delete session_id_.load();
  delete sender_.load();
}

void UsageRecorder::start(const std::filesystem::path& data_dir) {
  auto dir = std::make_unique<const std::filesystem::path>(data_dir);
  const std::filesystem::path* empty = nullptr;
  if (!data_dir_.compare_exchange_strong(empty, dir.get())) return;  // a second start: nothing more
  (void)dir.release();                                               // data_dir_ owns it now
  enabled_->store(!usage_marker_present(data_dir));

  auto session = std::make_unique<const std::string>(new_usage_id());
  const std::string* no_session = nullptr;
  if (session_id_.compare_exchange_strong(no_session, session.get())) (void)session.release();  // session_id_ owns it

  UsageChannel channel = make_usage_channel();
  auto sender = std::make_unique<const UsageSender>(channel.sender);
  const UsageSender* no_sender = nullptr;
  if (!sender_.compare_exchange_strong(no_sender, sender.get())) return;
  (void)sender.release();  // sender_ owns it now
  try {
    std::thread(reporter_, std::move(channel.receiver), data_dir, std::shared_ptr<const std::atomic<bool>>(enabled_))
        .detach();
  } catch (const std::system_error& e) {
    // The receiving end went with the failed thread, so every event is dropped from here on.
    std::fprintf(stderr, "[Usage] Background reporting stopped: failed to spawn thread: %s\n", e.what());
    return;
  }
  record("app_open");
}

void UsageRecorder::record(std::string_view name) { enqueue(name, new_usage_id(), usage_time_ms(clock_())); }

void UsageRecorder::enqueue(std::string_view name, std::string id, uint64_t occurred_at) {
  const UsageSender* sender = sender_.load();
  const std::string* session = session_id_.load();
  if (!enabled_->load() || sender == nullptr || session == nullptr) return;
  records::Event event{std::move(id),
                       *session,
                       std::string(name),
                       occurred_at,
                       std::string(usage_version),
                       std::string(usage_platform),
                       std::string(usage_environment)};
  sender->try_send(std::move(event));  // a vanished reporter drops it
}

Status UsageRecorder::set_enabled(bool enabled) {
  const std::filesystem::path* dir = data_dir_.load();
  if (dir == nullptr) return Error(std::string(usage_not_initialized));
  PV_TRY_STATUS(save_usage_preference(*dir, enabled));
  enabled_->exchange(enabled);
  if (!enabled) {
    if (const UsageSender* sender = sender_.load()) sender->try_send(ClearPending{});
  }
  return ok();
}

std::optional<std::string> UsageRecorder::session_id() const {
  const std::string* session = session_id_.load();
  return session ? std::optional<std::string>(*session) : std::nullopt;
}

uint64_t usage_time_ms(std::chrono::system_clock::time_point time) {
  const auto since = time.time_since_epoch();
  if (since < std::chrono::system_clock::duration::zero()) return 0;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
  return static_cast<uint64_t>(seconds.count()) * 1000 + static_cast<uint64_t>(nanos.count()) / 1'000'000;
}

void start_usage_reporting(const std::filesystem::path& app_data_dir) { usage_recorder().start(app_data_dir); }
bool usage_events_enabled() { return usage_recorder().enabled(); }
bool usage_reporter_started() { return usage_recorder().started(); }
void record_usage_event(std::string_view name) { usage_recorder().record(name); }
Status set_client_events_enabled(bool enabled) { return usage_recorder().set_enabled(enabled); }

}  // namespace pv::client_events
