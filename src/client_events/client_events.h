#pragma once
// Usage events, the recording side: the process-wide switch (on at start, off while the opt-out marker
// exists), the start of reporting, the one call every subsystem records an event with, and the switch the
// settings window flips. Recorded events travel over an unbounded channel to the reporter thread, which alone
// touches files and the network.
//
// Every function may be called from any thread. Recording never blocks on I/O and never fails visibly: an
// event is dropped while events are off, before reporting started, or after the reporter ended.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "client_events/usage_channel.h"
#include "common/error.h"

namespace pv::client_events {

inline constexpr std::string_view usage_version = "0.1.51";
inline constexpr std::string_view usage_platform = "linux";
inline constexpr std::string_view usage_environment = "production";
inline constexpr std::string_view usage_not_initialized = "Usage preferences are not initialized";

// The reporter thread's body: the receiving end, the data folder and the shared switch.
using ReporterEntry = std::function<void(UsageReceiver receiver, std::filesystem::path data_dir,
                                         std::shared_ptr<const std::atomic<bool>> enabled)>;

// One set of usage state. The program has one (`usage_recorder()`); tests make their own.
class UsageRecorder {
public:
  using WallClock = std::function<std::chrono::system_clock::time_point()>;
  explicit UsageRecorder(
      ReporterEntry reporter, WallClock clock = [] { return std::chrono::system_clock::now(); });
  ~UsageRecorder();
  UsageRecorder(const UsageRecorder&) = delete;
  UsageRecorder& operator=(const UsageRecorder&) = delete;

  // The first call: reads the marker, makes the session id, starts the detached reporter thread and records
  // "app_open". Later calls do nothing. A thread that cannot be created leaves reporting off for the run.
  void start(const std::filesystem::path& data_dir);
  void record(std::string_view name);
  // The second half of `record`: builds the event and sends it when events are on and reporting started.
  void enqueue(std::string_view name, std::string id, uint64_t occurred_at);
  // The settings switch: persists the marker first, then flips the flag; switching off clears what is pending.
  Status set_enabled(bool enabled);

  bool enabled() const { return enabled_->load(); }
  bool started() const { return sender_.load() != nullptr; }
  std::optional<std::string> session_id() const;

private:
  ReporterEntry reporter_;
  WallClock clock_;
  std::shared_ptr<std::atomic<bool>> enabled_;
  // Write-once cells: filled at most once, read without a lock, kept until the recorder ends.
  std::atomic<const std::filesystem::path*> data_dir_{nullptr};
  std::atomic<const std::string*> session_id_{nullptr};
  std::atomic<const UsageSender*> sender_{nullptr};
};

// Milliseconds since 1970 of a wall-clock time; 0 before 1970.
uint64_t usage_time_ms(std::chrono::system_clock::time_point time);

// The program's usage state, whose reporter is the real one (queue file and delivery).
UsageRecorder& usage_recorder();

// The program's entry points, on `usage_recorder()`.
void start_usage_reporting(const std::filesystem::path& app_data_dir);
bool usage_events_enabled();
bool usage_reporter_started();
void record_usage_event(std::string_view name);
Status set_client_events_enabled(bool enabled);

}  // namespace pv::client_events
