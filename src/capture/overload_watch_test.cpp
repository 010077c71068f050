#include "capture/overload_watch.h"

#include <gtest/gtest.h>

#include <chrono>

#include <algorithm>
#include <string>
#include <vector>

namespace pv::capture {
namespace {

// One second of ticks: how many of them are skipped (spread over the second) and the queue depth the
// written ones see, rising from `queue_from` to `queue_to`.
struct Second {
  uint32_t skipped = 0;
  size_t queue_from = 0, queue_to = 0;
};

// The steps asked for, one entry per second (none where no step was asked).
std::vector<OverloadStep> run(OverloadWatch& watch, uint32_t fps, const std::vector<Second>& seconds) {
  std::vector<OverloadStep> steps;
  uint64_t tick = 0;
  for (const Second& s : seconds) {
    OverloadStep asked = OverloadStep::none;
    for (uint32_t t = 0; t < fps; ++t) {
      const bool skipped = s.skipped > 0 && t % (fps / s.skipped) == 0 && t / (fps / s.skipped) < s.skipped;
      const size_t queue = s.queue_from + (s.queue_to - s.queue_from) * t / (fps - 1);
      const OverloadStep step = watch.on_tick(skipped, queue, std::chrono::nanoseconds(tick++ * 1'000'000'000 / fps));
      if (step != OverloadStep::none) asked = step;
    }
    steps.push_back(asked);
  }
  return steps;
}

constexpr auto none = OverloadStep::none;
constexpr auto faster = OverloadStep::faster_preset;
constexpr auto lower = OverloadStep::lower_frame_rate;

TEST(OverloadWatch, StepsDownOncePerStepAfterTheLastHasSettled) {
  struct Case {
    std::string name;
    uint32_t fps;
    bool can_step;
    std::vector<Second> seconds;
    std::vector<OverloadStep> steps;
    bool overloaded;
  };
  const Second calm{0, 1, 1}, hiccup{1, 1, 1}, busy{6, 2, 2}, filling{0, 1, 5}, full{0, 6, 6};
  const Case cases[] = {
      {"a calm take", 30, true, {calm, calm, calm, calm}, {none, none, none, none}, false},
      {"one skipped tick a second is no overload", 30, true, {hiccup, hiccup, hiccup}, {none, none, none}, false},
      {"skips: a faster preset, then after two settling seconds half the rate",
       30,
       true,
       {busy, busy, busy, busy, busy, busy},
       {none, faster, none, lower, none, none},
       true},
      {"one busy second passes by itself", 30, true, {busy, calm, busy, calm}, {none, none, none, none}, true},
      {"a faster preset that helps is the only step",
       30,
       true,
       {busy, busy, calm, calm, calm},
       {none, faster, none, none, none},
       true},
      {"a queue that grows to its limit is an overload without a skip",
       30,
       true,
       {filling, filling, calm, filling, filling},
       {none, faster, none, none, lower},
       true},
      {"a queue that stays full does not grow", 30, true, {full, full}, {none, none}, false},
      {"at 60 fps four skips of 60 are one", 60, true, {Second{4, 1, 1}, Second{4, 1, 1}}, {none, faster}, true},
      {"a writer that cannot step down only reports",
       30,
       false,
       {busy, busy, busy, busy},
       {none, none, none, none},
       true},
  };
  for (const Case& c : cases) {
    OverloadWatch watch(c.fps, c.can_step);
    EXPECT_EQ(run(watch, c.fps, c.seconds), c.steps) << c.name;
    EXPECT_EQ(watch.overloaded(), c.overloaded) << c.name;
  }
}

// The ticks one long stall skipped arrive at one moment: one step, however many seconds of ticks they are.
TEST(OverloadWatch, OneLongStallIsOneStep) {
  OverloadWatch watch(30, true);
  std::vector<OverloadStep> steps;
  for (int t = 0; t < 120; ++t) steps.push_back(watch.on_tick(true, 0, std::chrono::seconds(4)));
  EXPECT_EQ(std::count(steps.begin(), steps.end(), OverloadStep::faster_preset), 1);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), OverloadStep::lower_frame_rate), 0);
}

TEST(OverloadWatch, TheLastBusySecondIsKeptForTheLogLine) {
  OverloadWatch watch(30, true);
  run(watch, 30, {Second{0, 1, 1}, Second{6, 1, 1}, Second{10, 3, 3}});
  EXPECT_EQ(watch.last_skipped(), 10u);
  EXPECT_EQ(watch.last_queue_depth(), 3u);
  EXPECT_EQ(watch.step(), OverloadStep::faster_preset);
}

}  // namespace
}  // namespace pv::capture
