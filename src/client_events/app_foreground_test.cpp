#include "client_events/app_foreground.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace pv::client_events {
namespace {

struct Recorder {
  std::atomic<int> count{0};
  std::function<void(std::string_view)> fn() {
    return [this](std::string_view name) {
      EXPECT_EQ(name, "app_foreground");
      ++count;
    };
  }
};

constexpr uint64_t t0 = 1'765'000'000'000;  // some Unix time in ms

TEST(AppForeground, OncePerMinuteAcrossCallers) {
  std::atomic<uint64_t> last{0};
  Recorder rec;
  struct Step {
    uint64_t at;
    bool records;
  } steps[] = {
      {t0, true},            // the first focus after start
      {t0 + 10'000, false},  // another window 10 s later
      {t0 + 59'999, false},
      {t0 + 60'000, true},  // a minute after the first
      {t0 + 60'001, false},
      {t0 - 5'000'000, false},  // the clock set back: counts as no time passed
      {t0 + 119'999, false},
      {t0 + 120'000, true},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(record_app_foreground_if_due(last, {s.at, true, true}, rec.fn()), s.records) << s.at - t0;
  }
  EXPECT_EQ(rec.count, 3);
  EXPECT_EQ(last.load(), t0 + 120'000);
}

TEST(AppForeground, NothingWhileUsageIsOffOrNeverStarted) {
  std::atomic<uint64_t> last{0};
  Recorder rec;
  EXPECT_FALSE(record_app_foreground_if_due(last, {t0, false, true}, rec.fn()));
  EXPECT_FALSE(record_app_foreground_if_due(last, {t0, true, false}, rec.fn()));
  EXPECT_EQ(rec.count, 0);
  EXPECT_EQ(last.load(), 0u);
}

TEST(AppForeground, RacingCallersRecordOnce) {
  std::atomic<uint64_t> last{0};
  Recorder rec;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      for (int k = 0; k < 1000; ++k)
        record_app_foreground_if_due(last, {t0 + static_cast<uint64_t>(k), true, true}, rec.fn());
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(rec.count, 1);
}

TEST(AppForeground, WatchedLabels) {
  for (const char* label : {"main", "camera", "settings", "crop-editor"})
    EXPECT_TRUE(is_foreground_window_label(label));
  for (const char* label : {"recording_control", "overlay_monitor_0", "Main", "main ", ""}) {
    EXPECT_FALSE(is_foreground_window_label(label)) << label;
  }
}

TEST(AppForeground, NeverRecordsUntilReportingRuns) {
  // Usage reporting is not started in this build, so the process-wide rule leaves the shared time alone.
  EXPECT_FALSE(note_app_foreground());
  EXPECT_EQ(last_app_foreground_ms().load(), 0u);
}

}  // namespace
}  // namespace pv::client_events
