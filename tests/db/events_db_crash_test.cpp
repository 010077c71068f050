// A writer killed at random moments never leaves a damaged store, and every batch it had reported committed
// is there in full.

#include <gtest/gtest.h>

#include <charconv>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "db/events_db.h"
#include "db/sqlite.h"
#include "os/fs/fs.h"
#include "os/process/process.h"
#include "tests/db/crash_batches.h"

namespace pv::db {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kill_rounds = 10;
// Each child starts its batch numbers this far above the previous one, so no two children write the same batch.
constexpr uint64_t batch_range_per_round = 1'000'000;
// Far beyond the few milliseconds a child needs to open the store and commit its first batch.
constexpr auto first_batch_timeout = 20s;

std::vector<std::string> rows(EventsDb& store, const char* sql) {
  return store.with_lock([&](EventsDb::Locked& locked) {
    std::vector<std::string> out;
    auto statement = Statement::prepare(locked.connection, sql);
    EXPECT_TRUE(statement) << statement.error().to_string();
    while (statement) {
      auto row = statement->step();
      EXPECT_TRUE(row) << row.error().to_string();
      if (!row || !*row) break;
      out.emplace_back(statement->column_text(0));
      if (statement->column_count() > 1) out.back() += "|" + std::string(statement->column_text(1));
    }
    return out;
  });
}

TEST(EventsDbCrash, KilledWritersLeaveAConsistentStore) {
  auto dir = os::make_private_temp_dir("pv-db-crash");
  ASSERT_TRUE(dir) << dir.error().to_string();
  fs::path path = *dir / "events.db";
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> kill_after_ms(1, 150);

  std::set<uint64_t> committed;
  for (int round = 0; round < kill_rounds; ++round) {
    std::mutex mutex;
    std::condition_variable first_report;
    std::set<uint64_t> reported;
    os::SpawnOptions options;
    options.argv = {PV_CRASH_CHILD, path.string(), std::to_string((round + 1) * batch_range_per_round)};
    options.stdout_mode = os::Stdio::pipe;
    options.stderr_mode = os::Stdio::inherit;
    options.on_stdout_line = [&](std::string_view line) {
      constexpr std::string_view prefix = "committed ";
      if (!line.starts_with(prefix)) return;
      uint64_t batch = 0;
      std::from_chars(line.data() + prefix.size(), line.data() + line.size(), batch);
      std::lock_guard lock(mutex);
      reported.insert(batch);
      first_report.notify_all();
    };
    auto child = os::ChildProcess::spawn(std::move(options));
    ASSERT_TRUE(child) << child.error().to_string();
    // Half the rounds count the delay from the start (kills land in opening and recovery too), half from the
    // first committed batch (kills land among the writes even on a slow, busy machine).
    if (round % 2 == 1) {
      std::unique_lock lock(mutex);
      first_report.wait_for(lock, first_batch_timeout, [&] { return !reported.empty(); });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kill_after_ms(random)));
    ASSERT_TRUE(child->kill());
    auto status = child->wait();
    ASSERT_TRUE(status) << status.error().to_string();
    EXPECT_EQ(status->signal, 9) << "the child ended by itself: " << status->to_string();
    std::lock_guard lock(mutex);
    committed.insert(reported.begin(), reported.end());
  }
  ASSERT_FALSE(committed.empty()) << "no child got as far as one batch";
  std::printf("%zu batches reported committed over %d kills\n", committed.size(), kill_rounds);

  // Opening recovers whatever log the last child left; the file must then check clean.
  auto store = open_events_db(path, OpenMode::read_only);
  ASSERT_TRUE(store) << store.error().to_string();
  EXPECT_EQ(rows(**store, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});

  // Every batch in the file is whole, and every reported one is in the file.
  std::map<uint64_t, uint64_t> events_per_batch, frames_per_batch;
  for (const auto& row : rows(**store, "SELECT timestamp_ns / 1000, count(*) FROM events GROUP BY 1")) {
    uint64_t batch = std::stoull(row), count = std::stoull(row.substr(row.find('|') + 1));
    events_per_batch[batch] = count;
  }
  for (const auto& row : rows(**store, "SELECT frame_index / 100, count(*) FROM frame_events GROUP BY 1")) {
    uint64_t batch = std::stoull(row), count = std::stoull(row.substr(row.find('|') + 1));
    frames_per_batch[batch] = count;
  }
  for (const auto& [batch, count] : events_per_batch) {
    EXPECT_EQ(count, crash_test::events_per_batch) << "batch " << batch;
    EXPECT_EQ(frames_per_batch[batch], crash_test::frames_per_batch) << "batch " << batch;
  }
  EXPECT_EQ(events_per_batch.size(), frames_per_batch.size());
  for (uint64_t batch : committed)
    EXPECT_TRUE(events_per_batch.count(batch)) << "reported batch " << batch << " is missing";
  fs::remove_all(*dir);
}

}  // namespace
}  // namespace pv::db
