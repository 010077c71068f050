#include "export/rules/timeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pv::export_rules {
namespace {

struct BuildCase {
  const char* name;
  double trim_start;
  double trim_end;
  std::vector<ExportStudioRemovedSegment> removed;
  std::vector<ExportStudioSpeedSegment> speed;
  Timeline expected;
  double duration;
};

const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(BuildExportTimeline, Cases) {
  const BuildCase cases[] = {
      {"plain trim", 0, 10, {}, {}, {{0, 10, 1}}, 10},
      {"removed middle", 0, 10, {{2, 4}}, {}, {{0, 2, 1}, {4, 10, 1}}, 8},
      {"speed middle", 0, 10, {}, {{2, 6, 2}}, {{0, 2, 1}, {2, 6, 2}, {6, 10, 1}}, 8},
      {"removed and speed", 0, 10, {{2, 4}}, {{5, 7, 2}}, {{0, 2, 1}, {4, 5, 1}, {5, 7, 2}, {7, 10, 1}}, 7},
      {"slow rate plays at normal speed", 0, 4, {}, {{0, 4, 0.5}}, {{0, 4, 1}}, 4},
      {"fast rate capped", 0, 6, {}, {{0, 6, 5}}, {{0, 6, 3}}, 2},
      {"close cut points merge", 0, 2, {}, {{1.0, 2, 2}, {1.00005, 2, 3}}, {{0, 1.0, 1}, {1.0, 2, 2}}, 1.5},
      {"tiny removed segment removes nothing", 0, 10, {{3, 3.00005}}, {}, {{0, 3, 1}, {3, 10, 1}}, 10},
      {"removed covers everything", 1, 5, {{0, 6}}, {}, {}, 0},
      {"removed partly outside trim", 2, 8, {{0, 3}, {7, 9}}, {}, {{3, 7, 1}}, 4},
      {"overlapping removed give their union", 0, 10, {{2, 5}, {4, 6}}, {}, {{0, 2, 1}, {6, 10, 1}}, 6},
      {"first speed segment in request order wins",
       0,
       4,
       {},
       {{0, 4, 2}, {1, 3, 3}},
       {{0, 1, 2}, {1, 3, 2}, {3, 4, 2}},
       2},
      {"negative trim start starts at zero", -3, 2, {}, {}, {{0, 2, 1}}, 2},
      {"NaN trim start gives zero", nan, 2, {}, {}, {{0, 2, 1}}, 2},
      {"NaN trim end gives empty", 1, nan, {}, {}, {}, 0},
      {"end before start gives empty", 5, 3, {}, {}, {}, 0},
  };
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Timeline t = build_export_timeline(c.trim_start, c.trim_end, c.removed, c.speed);
    EXPECT_EQ(t, c.expected);
    EXPECT_DOUBLE_EQ(timeline_duration(t), c.duration);
  }
}

TEST(TimelineLookups, WorkedExample) {
  const Timeline t = build_export_timeline(0, 10, {{2, 4}}, {{5, 7, 2}});
  EXPECT_EQ(timeline_frame_count(t, 30), 210u);
  const std::pair<double, double> to_source[] = {{1.5, 1.5}, {2.5, 4.5}, {3.5, 6.0}, {5.5, 8.5},
                                                 {-1, 0},    {7.0, 10},  {50, 10}};
  for (auto [out, src] : to_source) {
    SCOPED_TRACE(out);
    ASSERT_TRUE(source_time_at(out, t).has_value());
    EXPECT_DOUBLE_EQ(*source_time_at(out, t), src);
  }
  const std::pair<double, std::optional<double>> to_output[] = {
      {4.5, 2.5}, {3.0, std::nullopt},  {10, 7.0},           {2.0, std::nullopt}, {0, 0.0},
      {6.0, 3.5}, {-0.5, std::nullopt}, {10.5, std::nullopt}};
  for (auto [src, out] : to_output) {
    SCOPED_TRACE(src);
    EXPECT_EQ(output_time_of(src, t), out);
  }
}

TEST(TimelineLookups, EmptyTimelineAndFrameCount) {
  EXPECT_EQ(source_time_at(1.0, {}), std::nullopt);
  EXPECT_EQ(output_time_of(1.0, {}), std::nullopt);
  EXPECT_EQ(timeline_frame_count({}, 60), 0u);
  // 8 s at 29.97 fps: 239.76 frames round up.
  EXPECT_EQ(timeline_frame_count({{0, 8, 1}}, 29.97), 240u);
  EXPECT_EQ(timeline_frame_count({{0, 2, 1}, {2, 6, 2}, {6, 10, 1}}, 60), 480u);
}

}  // namespace
}  // namespace pv::export_rules
