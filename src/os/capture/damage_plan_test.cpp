#include "os/capture/damage_plan.h"

#include <gtest/gtest.h>

namespace pv::os::capture {
namespace {

struct PlanCase {
  const char* name;
  std::vector<ScreenRect> damaged;  // root coordinates
  std::vector<ScreenRect> reads;    // monitor coordinates
};

// A monitor right of a 1920-wide one.
const ScreenRect monitor{1920, 0, 1280, 1024};

// n small squares in a row along the monitor's top, 40 pixels apart, the first at x = left.
std::vector<ScreenRect> many_small(size_t n, int32_t left = monitor.x) {
  std::vector<ScreenRect> out;
  for (size_t i = 0; i < n; ++i) out.push_back({left + static_cast<int32_t>(40 * i), 10, 8, 8});
  return out;
}

class DamagePlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(DamagePlan, ReadsWhatChangedOnTheMonitor) {
  EXPECT_EQ(plan_damage_reads(GetParam().damaged, monitor), GetParam().reads);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagePlan,
    ::testing::Values(
        PlanCase{"nothing_changed", {}, {}}, PlanCase{"another_monitor_only", {{100, 100, 300, 200}}, {}},
        PlanCase{"one_rectangle_moves_into_monitor_coordinates", {{2000, 50, 100, 40}}, {{80, 50, 100, 40}}},
        PlanCase{"a_rectangle_across_the_edge_is_clipped", {{1900, 1000, 100, 100}}, {{0, 1000, 80, 24}}},
        PlanCase{"a_rectangle_left_of_the_root_is_clipped", {{-50, -50, 2000, 60}}, {{0, 0, 30, 10}}},
        PlanCase{"empty_rectangles_are_dropped", {{2000, 50, 0, 40}, {2100, 50, 10, 0}}, {}},
        PlanCase{"two_far_apart_stay_two",
                 {{1930, 10, 20, 20}, {3100, 900, 30, 30}},
                 {{10, 10, 20, 20}, {1180, 900, 30, 30}}},
        PlanCase{"two_that_fill_their_box_become_one", {{1920, 0, 100, 50}, {1920, 50, 100, 40}}, {{0, 0, 100, 90}}},
        PlanCase{"sixteen_small_ones_stay_apart", many_small(16), many_small(16, 0)},
        PlanCase{"seventeen_become_their_bounding_box", many_small(17), {{0, 10, 40 * 16 + 8, 8}}}),
    [](const ::testing::TestParamInfo<PlanCase>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace pv::os::capture
