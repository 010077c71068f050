#include "client_events/client_events.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "client_events/usage_id.h"
#include "client_events/usage_preference.h"
#include "os/fs/fs.h"

namespace pv::client_events {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A reporter that only collects what reaches it. Its state is shared with the detached threads, so a thread
// that starts late never writes into a later test's reporter.
struct FakeReporter {
  struct State {
    std::mutex mutex;
    std::vector<UsageMessage> messages;
    std::atomic<int> threads{0};
    std::atomic<bool> stop{false};
  };
  std::shared_ptr<State> state = std::make_shared<State>();

  ReporterEntry entry() {
    return [state = state](UsageReceiver receiver, fs::path, std::shared_ptr<const std::atomic<bool>>) {
      ++state->threads;
      while (!state->stop.load()) {
        auto r = receiver.receive_for(5ms);
        if (r && std::holds_alternative<ChannelEnded>(*r)) break;
        if (r) {
          std::lock_guard lock(state->mutex);
          state->messages.push_back(std::move(std::get<UsageMessage>(*r)));
        }
      }
    };
  }
  int threads() const { return state->threads.load(); }
  // Waits until `count` messages arrived.
  std::vector<UsageMessage> wait_for(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard lock(state->mutex);
        if (state->messages.size() >= count) return state->messages;
      }
      std::this_thread::sleep_for(1ms);
    }
    std::lock_guard lock(state->mutex);
    return state->messages;
  }
  ~FakeReporter() { state->stop = true; }
};

class UsageRecorderTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto dir = os::make_private_temp_dir("pv-usage");
    ASSERT_TRUE(dir);
    root_ = *dir;
    data_ = root_ / "data";
  }
  void TearDown() override { fs::remove_all(root_); }
  std::unique_ptr<UsageRecorder> recorder() { return std::make_unique<UsageRecorder>(reporter_.entry()); }
  std::string marker_bytes() {
    std::ifstream in(data_ / usage_marker_name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path root_;
  fs::path data_;
  FakeReporter reporter_;
};

const records::Event& event_of(const UsageMessage& m) { return std::get<records::Event>(m); }

TEST_F(UsageRecorderTest, BeforeStartEverythingIsDroppedAndTheSwitchRefuses) {
  auto r = recorder();
  EXPECT_TRUE(r->enabled());
  EXPECT_FALSE(r->started());
  r->record("recording_started");
  Status s = r->set_enabled(false);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().to_string(), "Usage preferences are not initialized");
  EXPECT_TRUE(r->enabled());
  EXPECT_FALSE(fs::exists(data_ / usage_marker_name));
  EXPECT_EQ(reporter_.threads(), 0);
}

TEST_F(UsageRecorderTest, StartRecordsAppOpenLastAndOnlyOnce) {
  fs::create_directories(data_);
  auto r = recorder();
  r->start(data_);
  r->start(data_);
  r->record("export_started");
  const auto messages = reporter_.wait_for(2);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(reporter_.threads(), 1);
  const records::Event& open = event_of(messages[0]);
  EXPECT_EQ(open.name, "app_open");
  EXPECT_EQ(open.session_id, *r->session_id());
  EXPECT_EQ(open.version, "0.1.51");
  EXPECT_EQ(open.platform, "linux");
  EXPECT_EQ(open.environment, "production");
  EXPECT_TRUE(std::regex_match(open.id, std::regex("[0-9a-f]{32}")));
  EXPECT_TRUE(std::regex_match(open.session_id, std::regex("[0-9a-f]{32}")));
  EXPECT_NE(open.id, open.session_id);
  const records::Event& next = event_of(messages[1]);
  EXPECT_EQ(next.name, "export_started");
  EXPECT_EQ(next.session_id, open.session_id);
  // Milliseconds of the wall clock.
  const uint64_t now = usage_time_ms(std::chrono::system_clock::now());
  EXPECT_LE(next.occurred_at, now);
  EXPECT_GT(next.occurred_at + 60'000, now);
}

TEST_F(UsageRecorderTest, MarkerAtStartTurnsEventsOffButTheReporterRuns) {
  ASSERT_TRUE(save_usage_preference(data_, false));
  auto r = recorder();
  r->start(data_);
  EXPECT_FALSE(r->enabled());
  EXPECT_TRUE(r->started());
  r->record("recording_started");
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (reporter_.threads() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(reporter_.threads(), 1);
  std::this_thread::sleep_for(30ms);
  EXPECT_TRUE(reporter_.wait_for(0).empty());
  // A folder of the marker's name counts as the marker too.
  auto other = std::make_unique<UsageRecorder>(reporter_.entry());
  const fs::path folder_data = root_ / "folder";
  fs::create_directories(folder_data / usage_marker_name);
  other->start(folder_data);
  EXPECT_FALSE(other->enabled());
}

TEST_F(UsageRecorderTest, SwitchingOffWritesTheMarkerAndClearsEveryTime) {
  auto r = recorder();
  r->start(data_);
  ASSERT_EQ(reporter_.wait_for(1).size(), 1u);
  for (int round = 0; round < 2; ++round) {
    std::ofstream(data_ / usage_marker_name) << "something else";
    ASSERT_TRUE(r->set_enabled(false));
    EXPECT_EQ(marker_bytes(), "disabled");
    EXPECT_FALSE(r->enabled());
  }
  r->record("export_completed");  // off: dropped
  const auto messages = reporter_.wait_for(3);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<ClearPending>(messages[1]));
  EXPECT_TRUE(std::holds_alternative<ClearPending>(messages[2]));

  ASSERT_TRUE(r->set_enabled(true));
  EXPECT_FALSE(fs::exists(data_ / usage_marker_name));
  EXPECT_TRUE(r->enabled());
  // On again without a marker: nothing is touched.
  const auto before = fs::last_write_time(data_);
  ASSERT_TRUE(r->set_enabled(true));
  EXPECT_EQ(fs::last_write_time(data_), before);
  EXPECT_FALSE(fs::exists(data_ / usage_marker_name));
  r->record("export_completed");
  const auto after = reporter_.wait_for(4);
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(event_of(after[3]).name, "export_completed");
}

TEST_F(UsageRecorderTest, AFailedMarkerWriteKeepsTheFlag) {
  auto r = recorder();
  // The data folder is a file: the marker cannot be written inside it.
  std::ofstream(root_ / "plain") << "x";
  r->start(root_ / "plain");
  Status s = r->set_enabled(false);
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().to_string().find("(os error "), std::string::npos) << s.error().to_string();
  EXPECT_TRUE(r->enabled());
}

TEST_F(UsageRecorderTest, ClockBefore1970GivesTimeZero) {
  auto r = std::make_unique<UsageRecorder>(
      reporter_.entry(), [] { return std::chrono::system_clock::time_point(std::chrono::seconds(-5)); });
  r->start(data_);
  const auto messages = reporter_.wait_for(1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(event_of(messages[0]).occurred_at, 0u);
  EXPECT_EQ(usage_time_ms(std::chrono::system_clock::time_point(std::chrono::nanoseconds(1'234'999'999))), 1234u);
}

TEST(UsageId, ManyThreadsDrawDistinctIds) {
  constexpr int threads = 8;
  constexpr int per_thread = 1250;
  std::vector<std::vector<std::string>> drawn(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < per_thread; ++i) drawn[t].push_back(new_usage_id());
    });
  }
  for (auto& w : workers) w.join();
  std::set<std::string> all;
  const std::regex hex("[0-9a-f]{32}");
  for (const auto& list : drawn) {
    for (const auto& id : list) {
      ASSERT_TRUE(std::regex_match(id, hex)) << id;
      all.insert(id);
    }
  }
  EXPECT_EQ(all.size(), static_cast<size_t>(threads * per_thread));
}

TEST(UsageChannel, SendsFailOnceTheReceiverIsGoneAndTheEndIsSeen) {
  const auto is_message = [](const auto& r) { return r && std::holds_alternative<UsageMessage>(*r); };
  const auto is_end = [](const auto& r) { return r && std::holds_alternative<ChannelEnded>(*r); };
  UsageChannel channel = make_usage_channel();
  UsageSender sender = channel.sender;
  EXPECT_TRUE(sender.try_send(ClearPending{}));
  EXPECT_TRUE(is_message(channel.receiver.receive_for(1s)));
  EXPECT_EQ(channel.receiver.receive_for(1ms), std::nullopt);  // timed out
  {
    UsageChannel other = make_usage_channel();
    UsageSender kept = other.sender;
    { UsageReceiver gone = std::move(other.receiver); }
    EXPECT_FALSE(kept.try_send(ClearPending{}));
  }
  UsageChannel closing = make_usage_channel();
  closing.sender.try_send(ClearPending{});
  { UsageSender dropped = std::move(closing.sender); }
  // What was sent is still read, then the end.
  EXPECT_TRUE(is_message(closing.receiver.receive_for(1s)));
  EXPECT_TRUE(is_end(closing.receiver.receive_for(1s)));
}

}  // namespace
}  // namespace pv::client_events
