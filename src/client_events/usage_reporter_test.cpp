#include "client_events/usage_reporter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "client_events/usage_id.h"
#include "client_events/usage_queue.h"
#include "json/json.h"
#include "os/fs/fs.h"

namespace pv::client_events {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using records::Event;
using records::Queue;

constexpr uint64_t now_ms = 1'800'000'000'000;  // the fake wall clock
constexpr uint64_t day_ms = 86'400'000;

Event event_at(uint64_t occurred_at, std::string id = new_usage_id()) {
  return Event{std::move(id), "s", "app_open", occurred_at, "0.1.51", "linux", "production"};
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One reporter on its own thread against a scripted delivery, with short waits and a fixed wall clock.
class ReporterHarness {
public:
  explicit ReporterHarness(fs::path dir, std::chrono::milliseconds gap = 0ms) : dir_(std::move(dir)) {
    UsageChannel channel = make_usage_channel();
    sender_.emplace(channel.sender);
    options_.receive_timeout = 10ms;
    options_.min_delivery_gap = gap;
    options_.wall_clock = [] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(now_ms)); };
    options_.make_delivery = [this]() -> Result<DeliverBatch> {
      return DeliverBatch(
          [this](const std::string& installation, const std::vector<Event>& batch) -> Result<std::set<std::string>> {
            std::lock_guard lock(mutex_);
            attempts_.push_back({installation, batch, std::chrono::steady_clock::now()});
            if (fail_) return Error("endpoint said no");
            std::set<std::string> ids;
            for (const Event& e : batch) ids.insert(e.id);
            return ids;
          });
    };
    options_.print_line = [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    };
    thread_ = std::thread([this, receiver = std::move(channel.receiver)]() mutable {
      Status s = run_usage_reporter(dir_, receiver, enabled_, options_);
      std::lock_guard lock(mutex_);
      result_ = s ? std::string("ok") : s.error().to_string();
    });
  }
  ~ReporterHarness() { finish(); }

  void send(UsageMessage m) { sender_->try_send(std::move(m)); }
  void set_failing(bool fail) {
    std::lock_guard lock(mutex_);
    fail_ = fail;
  }
  void set_enabled(bool on) { enabled_ = on; }
  // Closes the channel and waits for the reporter's end; its result ("ok" or the failure text).
  std::string finish() {
    sender_.reset();
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    return result_;
  }
  struct Attempt {
    std::string installation;
    std::vector<Event> batch;
    std::chrono::steady_clock::time_point at;
  };
  std::vector<Attempt> attempts() {
    std::lock_guard lock(mutex_);
    return attempts_;
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Waits for a condition on the reporter's observable state.
  bool wait_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  fs::path queue_path() const { return dir_ / usage_queue_name; }
  std::optional<Queue> queue() const {
    auto loaded = load_usage_queue(queue_path());
    return loaded ? *loaded : std::nullopt;
  }

private:
  fs::path dir_;
  ReporterOptions options_;
  std::atomic<bool> enabled_{true};
  std::optional<UsageSender> sender_;
  std::mutex mutex_;
  bool fail_ = false;
  std::vector<Attempt> attempts_;
  std::vector<std::string> lines_;
  std::string result_;
  std::thread thread_;
};

class UsageReporterTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto dir = os::make_private_temp_dir("pv-reporter");
    ASSERT_TRUE(dir);
    root_ = *dir;
    data_ = root_ / "app";
  }
  void TearDown() override { fs::remove_all(root_); }
  void seed(const Queue& queue) {
    fs::create_directories(data_);
    std::ofstream(data_ / usage_queue_name, std::ios::binary) << json::to_compact(queue);
  }
  fs::path root_;
  fs::path data_;
};

TEST_F(UsageReporterTest, FirstEventCreatesTheQueueAndIsDeliveredAtOnce) {
  ReporterHarness h(data_);
  const Event open = event_at(now_ms);
  h.set_failing(true);
  h.send(open);
  ASSERT_TRUE(h.wait_until([&] { return !h.attempts().empty(); }));
  const std::optional<Queue> queued = h.queue();
  ASSERT_TRUE(queued);
  EXPECT_EQ(queued->pending, std::vector<Event>{open});
  EXPECT_EQ(queued->installation_id.size(), 32u);
  EXPECT_EQ(h.attempts()[0].installation, queued->installation_id);
  EXPECT_EQ(h.attempts()[0].batch, std::vector<Event>{open});
  // Compact, keys in declaration order.
  EXPECT_EQ(read_text(h.queue_path()), json::to_compact(*queued));
  EXPECT_EQ(read_text(h.queue_path()).rfind("{\"installation_id\":\"", 0), 0u);
  ASSERT_TRUE(h.wait_until([&] { return !h.lines().empty(); }));
  EXPECT_EQ(h.lines()[0], "[Usage] Delivery deferred; keeping the pending batch");
  const std::string unchanged = read_text(h.queue_path());

  // The same id again is ignored; the next attempt sends the same batch, and an acknowledgement empties it.
  h.send(open);
  h.set_failing(false);
  ASSERT_TRUE(h.wait_until([&] { return h.queue() && h.queue()->pending.empty(); }));
  EXPECT_EQ(h.attempts().back().batch, std::vector<Event>{open});
  EXPECT_EQ(h.queue()->installation_id, queued->installation_id);
  EXPECT_EQ(h.finish(), "ok");
  EXPECT_FALSE(fs::exists(data_ / "client-events.tmp"));
  EXPECT_EQ(unchanged, json::to_compact(*queued));
}

TEST_F(UsageReporterTest, RetentionAndTheCountLimit) {
  Queue seeded{"inst", {}};
  const Event too_old = event_at(now_ms - 8 * day_ms);
  const Event oldest_kept = event_at(now_ms - 7 * day_ms);
  const Event latest_kept = event_at(now_ms + 300'000);
  const Event too_new = event_at(now_ms + 300'001);
  seeded.pending = {too_old, oldest_kept, latest_kept, too_new};
  for (int i = 0; i < 1999; ++i) seeded.pending.push_back(event_at(now_ms));
  seed(seeded);
  ReporterHarness h(data_, 1h);
  h.set_failing(true);
  ASSERT_TRUE(h.wait_until([&] { return !h.attempts().empty(); }));
  const std::optional<Queue> queue = h.queue();
  ASSERT_TRUE(queue);
  // 2,001 within the window: the first one queued is dropped, the rest stay in order.
  ASSERT_EQ(queue->pending.size(), 2000u);
  EXPECT_EQ(queue->pending[0], latest_kept);
  EXPECT_EQ(queue->pending[1], seeded.pending[4]);
  EXPECT_EQ(queue->pending.back(), seeded.pending.back());
  EXPECT_EQ(queue->installation_id, "inst");
  ASSERT_EQ(h.attempts()[0].batch.size(), 50u);
  EXPECT_EQ(h.attempts()[0].batch[0], latest_kept);
}

TEST(UsageQueue, RetentionKeepsBothBounds) {
  struct Case {
    uint64_t occurred_at;
    bool kept;
  };
  const Case cases[] = {
      {now_ms - 8 * day_ms, false}, {now_ms - 7 * day_ms - 1, false}, {now_ms - 7 * day_ms, true}, {now_ms, true},
      {now_ms + 300'000, true},     {now_ms + 300'001, false},
  };
  for (const Case& c : cases) {
    Queue q{"i", {event_at(c.occurred_at)}};
    trim_pending(q, now_ms);
    EXPECT_EQ(q.pending.size(), c.kept ? 1u : 0u) << static_cast<int64_t>(c.occurred_at - now_ms);
  }
  // Early clocks and the far future saturate instead of wrapping.
  Queue early{"i", {event_at(0), event_at(10)}};
  trim_pending(early, 5);
  EXPECT_EQ(early.pending.size(), 2u);
  Queue late{"i", {event_at(UINT64_MAX)}};
  trim_pending(late, UINT64_MAX - 10);
  EXPECT_EQ(late.pending.size(), 1u);
}

TEST_F(UsageReporterTest, BatchesOfFiftyAtLeastTheGapApart) {
  Queue seeded{"inst", {}};
  for (int i = 0; i < 120; ++i) seeded.pending.push_back(event_at(now_ms));
  seed(seeded);
  const auto gap = 150ms;
  ReporterHarness h(data_, gap);
  ASSERT_TRUE(h.wait_until([&] { return h.attempts().size() >= 3; }));
  const auto attempts = h.attempts();
  EXPECT_EQ(attempts[0].batch, std::vector<Event>(seeded.pending.begin(), seeded.pending.begin() + 50));
  EXPECT_EQ(attempts[1].batch, std::vector<Event>(seeded.pending.begin() + 50, seeded.pending.begin() + 100));
  EXPECT_EQ(attempts[2].batch, std::vector<Event>(seeded.pending.begin() + 100, seeded.pending.end()));
  EXPECT_GE(attempts[1].at - attempts[0].at, gap);
  EXPECT_GE(attempts[2].at - attempts[1].at, gap);
  ASSERT_TRUE(h.wait_until([&] { return h.queue() && h.queue()->pending.empty(); }));
}

TEST_F(UsageReporterTest, QueueFilesThatStopReporting) {
  const auto padded = [](size_t size) {
    std::string text = R"({"installation_id":"x","pending":[],"pad":")";
    text += std::string(size - text.size() - 2, 'a');
    text += "\"}";
    return text;
  };
  struct Case {
    const char* name;
    std::string content;
    std::string result;  // "ok" when reporting runs
  };
  const Case cases[] = {
      {"exactly the limit", padded(1'048'576), "ok"},
      {"one byte more", padded(1'048'577), "Usage queue exceeds its size limit"},
      {"no pending", R"({"installation_id":"x"})", "missing field `pending`"},
      {"not JSON", "{", ""},
      {"an event without its version",
       R"({"installation_id":"x","pending":[{"id":"a","session_id":"s","name":"n","occurred_at":1,"platform":"linux","environment":"production"}]})",
       "missing field `version`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(data_);
    std::ofstream(data_ / usage_queue_name, std::ios::binary | std::ios::trunc) << c.content;
    ReporterHarness h(data_);
    h.send(event_at(now_ms));
    const std::string result = h.finish();
    if (c.result == "ok") {
      EXPECT_EQ(result, "ok");
      continue;
    }
    EXPECT_NE(result, "ok");
    EXPECT_EQ(result.rfind(c.result, 0), 0u) << result;
    // Stopped: the file is exactly as it was, and nothing was sent.
    EXPECT_EQ(read_text(data_ / usage_queue_name), c.content);
    EXPECT_TRUE(h.attempts().empty());
  }
}

TEST_F(UsageReporterTest, ThreadPrintsWhyReportingStopped) {
  fs::create_directories(data_);
  std::ofstream(data_ / usage_queue_name) << R"({"installation_id":"x"})";
  UsageChannel channel = make_usage_channel();
  std::vector<std::string> lines;
  ReporterOptions options;
  options.make_delivery = [] { return Result<DeliverBatch>(DeliverBatch{}); };
  options.print_line = [&](std::string_view line) { lines.emplace_back(line); };
  std::atomic<bool> enabled{true};
  usage_reporter_thread(std::move(channel.receiver), data_, enabled, options);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("[Usage] Background reporting stopped: missing field `pending`", 0), 0u) << lines[0];
  // A client that cannot be built stops it too, with the client's text.
  fs::remove(data_ / usage_queue_name);
  UsageChannel second = make_usage_channel();
  options.make_delivery = [] { return Result<DeliverBatch>(Error("no TLS backend")); };
  usage_reporter_thread(std::move(second.receiver), data_, enabled, options);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "[Usage] Background reporting stopped: no TLS backend");
  EXPECT_FALSE(fs::exists(data_ / usage_queue_name));
}

TEST_F(UsageReporterTest, ClearingAndSwitchingOff) {
  ReporterHarness h(data_, 1h);
  // Nothing pending: a clear writes nothing.
  h.send(ClearPending{});
  h.set_failing(true);
  const Event first = event_at(now_ms);
  h.send(first);
  ASSERT_TRUE(h.wait_until([&] { return h.attempts().size() == 1; }));
  EXPECT_EQ(h.queue()->pending.size(), 1u);
  const std::string installation = h.queue()->installation_id;
  // Pending events and a clear: an empty list under the same installation id; nothing more is sent.
  h.send(event_at(now_ms));
  h.send(ClearPending{});
  ASSERT_TRUE(h.wait_until([&] { return h.queue() && h.queue()->pending.empty(); }));
  EXPECT_EQ(h.queue()->installation_id, installation);
  // Switched off: events are not accepted, even before any clear arrives.
  h.set_enabled(false);
  h.send(event_at(now_ms));
  h.set_enabled(true);
  h.send(ClearPending{});
  EXPECT_EQ(h.finish(), "ok");
  EXPECT_TRUE(h.queue()->pending.empty());
  EXPECT_EQ(h.attempts().size(), 1u);
}

TEST_F(UsageReporterTest, OffAtStartCreatesNoFile) {
  ReporterHarness h(data_);
  h.set_enabled(false);
  h.send(event_at(now_ms));
  h.send(ClearPending{});
  EXPECT_EQ(h.finish(), "ok");
  EXPECT_TRUE(fs::exists(data_));
  EXPECT_FALSE(fs::exists(data_ / usage_queue_name));
}

}  // namespace
}  // namespace pv::client_events
