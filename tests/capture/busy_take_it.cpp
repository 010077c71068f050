// A minute of a 1080p30 display take beside as many busy processes as this process may use cores (ctest runs
// it on every core, and again under taskset on two), through both back ends: the video lasts as long as the
// take, never shows a still picture for more than a second while the screen changes every frame, the
// microphone's beeps stay in step with the moments they played, and the take counts what it dropped.
#include <gtest/gtest.h>

#include <cstdlib>

#include "capture/busy_take.h"
#include "capture/private_display.h"

namespace pv::testing {
namespace {

auto* const display_env = ::testing::AddGlobalTestEnvironment(new PrivateDisplay());

// PV_BUSY_TAKE_SECONDS sets another length.
std::chrono::seconds take_length() {
  const char* value = std::getenv("PV_BUSY_TAKE_SECONDS");
  return std::chrono::seconds(value && *value ? std::max(8, std::atoi(value)) : 60);
}

struct Case {
  const char* name;
  const char* backend;
};

class BusyTakeTest : public BackendFolderTest<Case> {};

TEST_P(BusyTakeTest, KeepsMovingInStepAndCountsWhatItDropped) {
  BusyTakeSetup setup;
  setup.counter_window = PV_COUNTER_WINDOW;
  setup.stimulus = PV_STIMULUS;
  setup.length = take_length();
  const BusyTakeFigures f = run_busy_take(dir_, setup);
  ASSERT_FALSE(f.problem) << *f.problem;
  print_busy_take(GetParam().name, f);

  EXPECT_LE(std::abs(f.duration_error_s), f.duration_bound_s)
      << f.video_s << " s of video for " << f.wall_s << " s of take";
  EXPECT_LE(f.longest_still_s, 1.0) << "a still stretch of the picture";
  EXPECT_LE(f.unreadable_frames, f.frames / 100) << "frames whose counter cannot be read";
  // The counts the metadata's shares come from: a share of the ticks, and what the file holds.
  EXPECT_GE(f.dropped_share, 0.0);
  EXPECT_LT(f.dropped_share, 0.6);
  // Both back ends step down; a step comes only from overloaded seconds (a single busy second passes by itself
  // without one).
  EXPECT_LE(f.overload_step > 0, f.overloaded) << "a step without an overload";
  // Every beep the stimulus played whole lies within the lip-sync window, over the whole take.
  EXPECT_GE(f.pairs + f.cut_beeps, f.beeps_given * 9 / 10) << "beeps missing from the sound";
  EXPECT_GE(f.pairs, f.beeps_given / 2) << "too few whole beeps to judge";
  EXPECT_GE(f.offset_min_ms, kLipSyncLateMs);
  EXPECT_LE(f.offset_max_ms, kLipSyncEarlyMs);
  // And the picture shows each flash in the first frames after its paint: a frame's tick or two, and a
  // dropped tick or two on top.
  EXPECT_GE(f.flash_lag_min_ms, -1000.0 / kBusyTakeRate);
  EXPECT_LE(f.flash_lag_max_ms, 5 * 1000.0 / kBusyTakeRate);
  EXPECT_TRUE(f.notes.empty()) << ::testing::PrintToString(f.notes);
}

INSTANTIATE_TEST_SUITE_P(Backends, BusyTakeTest,
                         ::testing::Values(Case{"Primary", "primary"}, Case{"Fallback", "fallback"}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace pv::testing
