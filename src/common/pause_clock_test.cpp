#include "common/pause_clock.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace pv {
namespace {

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
const std::optional<uint64_t> kInsidePause = std::nullopt;

TEST(PauseClock, NewClockMapsEveryTimeToItself) {
  PauseClock clock;
  EXPECT_FALSE(clock.paused());
  for (uint64_t t : {uint64_t{0}, uint64_t{1}, uint64_t{123456789}, kMax}) EXPECT_EQ(clock.media_time(t), t);
  EXPECT_EQ(clock.total_paused(0), 0u);
  EXPECT_EQ(clock.total_paused(kMax), 0u);
}

// One closed pause [1000, 3000) and then an open one since 4000.
TEST(PauseClock, MapsTimesAroundClosedAndOpenPauses) {
  PauseClock clock;
  ASSERT_TRUE(clock.pause(1000));
  EXPECT_TRUE(clock.paused());
  ASSERT_TRUE(clock.resume(3000));
  EXPECT_FALSE(clock.paused());

  struct Case {
    uint64_t t;
    std::optional<uint64_t> media;
  };
  for (const Case& c :
       {Case{999, 999}, Case{1000, kInsidePause}, Case{2999, kInsidePause}, Case{3000, 1000}, Case{5000, 3000}}) {
    EXPECT_EQ(clock.media_time(c.t), c.media) << "t=" << c.t;
  }
  EXPECT_EQ(clock.total_paused(10000), 2000u);

  ASSERT_TRUE(clock.pause(4000));
  for (const Case& c : {Case{999, 999}, Case{3999, 1999}, Case{4000, kInsidePause}, Case{9000, kInsidePause}}) {
    EXPECT_EQ(clock.media_time(c.t), c.media) << "t=" << c.t;
  }
  EXPECT_EQ(clock.total_paused(6000), 4000u);
  EXPECT_EQ(clock.total_paused(3000), 2000u);  // the open pause counts nothing before its start
}

TEST(PauseClock, RepeatedPauseOrResumeChangesNothing) {
  PauseClock clock;
  EXPECT_FALSE(clock.resume(500));
  EXPECT_TRUE(clock.intervals().empty());
  EXPECT_FALSE(clock.paused());

  ASSERT_TRUE(clock.pause(1000));
  EXPECT_FALSE(clock.pause(2000));  // the first start stays
  ASSERT_TRUE(clock.resume(3000));
  EXPECT_FALSE(clock.resume(4000));
  EXPECT_EQ(clock.intervals(), (std::vector<PauseClock::Interval>{{1000, 3000}}));
  EXPECT_EQ(clock.total_paused(9000), 2000u);
}

TEST(PauseClock, ResumeBeforeStartGivesEmptyInterval) {
  PauseClock clock;
  ASSERT_TRUE(clock.pause(5000));
  ASSERT_TRUE(clock.resume(4000));
  EXPECT_FALSE(clock.paused());
  EXPECT_EQ(clock.intervals(), (std::vector<PauseClock::Interval>{{5000, 5000}}));
  EXPECT_EQ(clock.media_time(5000), 5000u);  // an empty pause holds no time
  EXPECT_EQ(clock.total_paused(9000), 0u);
}

TEST(PauseClock, TimesBeforeTheFirstPauseNeverMove) {
  PauseClock clock;
  for (uint64_t start = 100; start < 1000; start += 100) {
    ASSERT_TRUE(clock.pause(start));
    ASSERT_TRUE(clock.resume(start + 50));
  }
  ASSERT_TRUE(clock.pause(2000));
  for (uint64_t t = 0; t < 100; t += 7) EXPECT_EQ(clock.media_time(t), t);
  // After nine 50-ns pauses, 1500 maps to 1500 - 450.
  EXPECT_EQ(clock.media_time(1500), 1050u);
}

TEST(PauseClock, HugeTimesSaturateInsteadOfWrapping) {
  // A wall clock that stepped back gives overlapping pauses whose sum exceeds 64 bits.
  PauseClock clock;
  ASSERT_TRUE(clock.pause(0));
  ASSERT_TRUE(clock.resume(kMax - 1));
  ASSERT_TRUE(clock.pause(0));
  ASSERT_TRUE(clock.resume(kMax - 1));
  EXPECT_EQ(clock.total_paused(0), kMax);
  EXPECT_EQ(clock.media_time(kMax), 0u);  // more paused time before t than t itself
  ASSERT_TRUE(clock.pause(kMax - 1));
  EXPECT_EQ(clock.total_paused(kMax), kMax);
  EXPECT_EQ(clock.media_time(kMax - 1), kInsidePause);
}

// The capture loops read `paused` without the lock while the command thread toggles it and the writer maps
// times; this must be free of data races (checked under the sanitizer build) and end consistent.
TEST(PauseClock, ConcurrentTogglesAndReadsStayConsistent) {
  PauseClock clock;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    uint64_t seen = 0;
    while (!done.load()) {
      seen += clock.paused() ? 1 : 0;
      (void)clock.media_time(seen);
      (void)clock.total_paused(seen);
    }
  });
  for (uint64_t i = 0; i < 2000; ++i) {
    ASSERT_TRUE(clock.pause(10 * i));
    ASSERT_TRUE(clock.resume(10 * i + 5));
  }
  done = true;
  reader.join();
  EXPECT_FALSE(clock.paused());
  EXPECT_EQ(clock.intervals().size(), 2000u);
  EXPECT_EQ(clock.total_paused(kMax), 2000u * 5);
}

}  // namespace
}  // namespace pv
