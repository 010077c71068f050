#include "zoom_plan/plan_clock.h"

#include <gtest/gtest.h>

#include "zoom_plan/zoom_plan_test_support.h"

namespace pv::zoom {
namespace {

using namespace testing;

// A Unix time in nanoseconds, as the recorder stamps events.
constexpr uint64_t unix_ns = 1'765'000'000'000'000'000ull;

TEST(PlanClock, RelativeStampsCountFromZero) {
  RecordingMetadata m = recording(20.0);
  m.first_frame_pts = unix_ns;  // ignored: the stamps fit within the duration
  m.events = {event_at(1.5, 0.5, 0.5), event_at(12.25, 0.5, 0.5)};
  auto clock = plan_clock(m);
  ASSERT_TRUE(clock);
  EXPECT_EQ(clock->duration_s, 20.0);
  EXPECT_FALSE(clock->time_base.absolute);
  EXPECT_DOUBLE_EQ(event_time_seconds(clock->time_base, m.events[1].timestamp_ns), 12.25);
}

TEST(PlanClock, AbsoluteStampsCountFromFirstFrameElseEarliestEvent) {
  RecordingMetadata m = recording(20.0);
  m.events = {event_at(2.0, 0.5, 0.5, left_click, unix_ns), event_at(5.0, 0.5, 0.5, left_click, unix_ns)};
  m.first_frame_pts = unix_ns + ns(0.5);
  auto with_first_frame = plan_clock(m);
  ASSERT_TRUE(with_first_frame);
  EXPECT_TRUE(with_first_frame->time_base.absolute);
  EXPECT_EQ(with_first_frame->time_base.base, unix_ns + ns(0.5));
  EXPECT_DOUBLE_EQ(event_time_seconds(with_first_frame->time_base, m.events[1].timestamp_ns), 4.5);
  // A stamp before the first frame is time zero, not negative.
  EXPECT_EQ(event_time_seconds(with_first_frame->time_base, unix_ns), 0.0);

  m.first_frame_pts.reset();
  auto from_events = plan_clock(m);
  ASSERT_TRUE(from_events);
  EXPECT_EQ(from_events->time_base.base, m.events[0].timestamp_ns);
  EXPECT_DOUBLE_EQ(event_time_seconds(from_events->time_base, m.events[1].timestamp_ns), 3.0);
}

// Stamps in nanoseconds against a first-frame time in 24 MHz ticks, and the other way round: both give
// seconds since the first frame.
TEST(PlanClock, TickFactorBetweenStampsAndBaseIsUndone) {
  constexpr uint64_t ticks_per_second = 24'000'000;
  constexpr uint64_t base_ticks = 1000 * ticks_per_second;
  RecordingMetadata stamps_in_ns = recording(10.0);
  stamps_in_ns.first_frame_pts = base_ticks;
  // 2 s after the first frame, in nanoseconds of the same clock: (1000 s + 2 s) * 1e9.
  stamps_in_ns.events = {{1'002'000'000'000ull, 10, 10, left_click}};
  auto a = plan_clock(stamps_in_ns);
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->time_base.rescale);
  EXPECT_NEAR(event_time_seconds(a->time_base, stamps_in_ns.events[0].timestamp_ns), 2.0, 1e-6);

  RecordingMetadata stamps_in_ticks = recording(10.0);
  stamps_in_ticks.first_frame_pts = 1'000'000'000'000ull;  // 1000 s in nanoseconds
  stamps_in_ticks.events = {{1002 * ticks_per_second, 10, 10, left_click}};
  auto b = plan_clock(stamps_in_ticks);
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->time_base.absolute);
  EXPECT_FALSE(b->time_base.rescale);
  EXPECT_NEAR(event_time_seconds(b->time_base, stamps_in_ticks.events[0].timestamp_ns), 2.0, 1e-6);
}

TEST(PlanClock, DurationRules) {
  struct Case {
    const char* name;
    std::optional<double> precise;
    std::vector<InputEvent> events;
    std::optional<uint64_t> first_frame_pts;
    double expected;
  };
  const std::vector<Case> cases = {
      {"precise duration wins", 12.5, {event_at(3.0, 0.5, 0.5)}, std::nullopt, 12.5},
      {"negative is zero", -4.0, {event_at(3.0, 0.5, 0.5)}, std::nullopt, 0.0},
      {"NaN is zero", std::nan(""), {event_at(3.0, 0.5, 0.5)}, std::nullopt, 0.0},
      {"no duration, no events", std::nullopt, {}, std::nullopt, 0.0},
      {"no duration: the last relative stamp",
       std::nullopt,
       {event_at(1.0, 0.5, 0.5), event_at(7.5, 0.5, 0.5)},
       std::nullopt,
       7.5},
      {"no duration: absolute stamps from the first frame",
       std::nullopt,
       {event_at(1.0, 0.5, 0.5, left_click, unix_ns), event_at(9.0, 0.5, 0.5, left_click, unix_ns)},
       unix_ns,
       9.0},
      {"no duration: absolute stamps from the earliest event",
       std::nullopt,
       {event_at(1.0, 0.5, 0.5, left_click, unix_ns), event_at(9.0, 0.5, 0.5, left_click, unix_ns)},
       std::nullopt,
       8.0},
  };
  for (const Case& c : cases) {
    RecordingMetadata m = recording(c.precise);
    m.events = c.events;
    m.first_frame_pts = c.first_frame_pts;
    auto clock = plan_clock(m);
    ASSERT_TRUE(clock) << c.name;
    EXPECT_DOUBLE_EQ(clock->duration_s, c.expected) << c.name;
  }
}

TEST(PlanClock, PlansLongerThanADayAreRefused) {
  RecordingMetadata long_precise = recording(90000.0);
  auto a = plan_clock(long_precise);
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().to_string(), "Recording is too long for an automatic zoom plan: 90000.0 s is more than 24 hours");

  RecordingMetadata infinite = recording(std::numeric_limits<double>::infinity());
  EXPECT_FALSE(plan_clock(infinite));

  // Relative stamps 25 hours apart with no known duration.
  RecordingMetadata long_events = recording(std::nullopt);
  long_events.events = {event_at(0.0, 0.5, 0.5), event_at(25 * 3600.0, 0.5, 0.5)};
  EXPECT_FALSE(plan_clock(long_events));

  RecordingMetadata one_day = recording(max_plan_seconds);
  EXPECT_TRUE(plan_clock(one_day));
}

}  // namespace
}  // namespace pv::zoom
