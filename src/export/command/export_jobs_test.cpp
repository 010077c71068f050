#include <gtest/gtest.h>

#include <thread>

#include "export/command/export_jobs.h"

using namespace pv::export_command;

TEST(ExportJobs, OneExportAtATimeWithAFreshFlagPerClaim) {
  auto jobs = std::make_shared<ExportJobs>();
  std::optional<pv::Result<ExportJobGuard>> first;
  first.emplace(jobs->claim("/out/a.mp4"));
  ASSERT_TRUE(*first);
  pv::SharedCancelFlag first_flag = (*first)->cancel_flag();
  EXPECT_FALSE(first_flag->load());

  auto second = jobs->claim("/out/b.mp4");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().to_string(), "An export is already running");
  EXPECT_EQ(jobs->running_export()->output_path, "/out/a.mp4");
  EXPECT_EQ(jobs->running_export()->cancel, first_flag);

  ASSERT_TRUE(jobs->cancel("/out/a.mp4"));
  ASSERT_TRUE(jobs->cancel("/out/a.mp4"));  // twice is once
  EXPECT_TRUE((*first)->cancelled());
  first.reset();  // the guard ends: the slot is free, the old flag stays set for whoever still holds it
  EXPECT_FALSE(jobs->running());
  EXPECT_FALSE(jobs->running_export().has_value());
  EXPECT_TRUE(first_flag->load());

  auto next = jobs->claim("/out/a.mp4");
  ASSERT_TRUE(next);
  EXPECT_FALSE(next->cancelled());
  EXPECT_NE(next->cancel_flag(), first_flag);
}

TEST(ExportJobs, CancelMatchesTheRawPathOnly) {
  auto jobs = std::make_shared<ExportJobs>();
  ASSERT_TRUE(jobs->cancel("/out/a.mp4"));  // nothing running: no error, nothing changes
  EXPECT_FALSE(jobs->running());
  auto guard = jobs->claim("/home/u/o//clip.mp4");
  ASSERT_TRUE(guard);
  for (const char* other : {"/home/u/o/clip.mp4", "/HOME/u/o//clip.mp4", "/home/u/o//clip.mp4/",
                            "\\home\\u\\o\\\\clip.mp4", "/home/u/o//clip.MP4", ""}) {
    ASSERT_TRUE(jobs->cancel(other));
    EXPECT_FALSE(guard->cancelled()) << other;
  }
  ASSERT_TRUE(jobs->cancel("/home/u/o//clip.mp4"));
  EXPECT_TRUE(guard->cancelled());
}

TEST(ExportJobs, CancelRunningWhateverItsPath) {
  auto jobs = std::make_shared<ExportJobs>();
  EXPECT_FALSE(jobs->cancel_running());  // none runs
  auto guard = jobs->claim("/out/any.gif");
  ASSERT_TRUE(guard);
  EXPECT_TRUE(jobs->cancel_running());
  EXPECT_TRUE(guard->cancelled());
  EXPECT_TRUE(jobs->running());  // cancelled, but the slot is held until the export has ended
}

TEST(ExportJobs, MovedGuardReleasesOnce) {
  auto jobs = std::make_shared<ExportJobs>();
  {
    auto claimed = jobs->claim("x");
    ASSERT_TRUE(claimed);
    ExportJobGuard moved = std::move(claimed.value());
    EXPECT_TRUE(jobs->running());
  }
  EXPECT_FALSE(jobs->running());
  // Claims and cancels from several threads at once: the slot is never held twice.
  std::atomic<int> held{0}, max_held{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        auto g = jobs->claim("p");
        (void)jobs->cancel("p");
        if (!g) continue;
        int now = ++held;
        max_held = std::max(max_held.load(), now);
        --held;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(max_held.load(), 1);
}
