#include "zoom_plan/click_segments.h"

#include <gtest/gtest.h>

#include "zoom_plan/zoom_plan_test_support.h"

namespace pv::zoom {
namespace {

using namespace testing;

std::vector<ZoomSegment> plan(const RecordingMetadata& m) {
  auto clock = plan_clock(m);
  EXPECT_TRUE(clock);
  return plan_click_segments(m, *clock);
}

TEST(ClickSegments, ChainedClicksFormOneGroupAndGapsSplit) {
  RecordingMetadata m = recording(20.0);
  m.events = {event_at(1.0, 0.25, 0.75), event_at(1.05, 0.9, 0.9, left_release), event_at(3.0, 0.6, 0.6, right_click),
              event_at(5.2, 0.1, 0.1), event_at(9.0, 0.8, 0.2, right_click)};
  const auto segments = plan(m);
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].id, "auto-click-1000");
  EXPECT_DOUBLE_EQ(segments[0].start, 0.7);
  EXPECT_DOUBLE_EQ(segments[0].end, 7.7);
  EXPECT_DOUBLE_EQ(segments[0].x, 0.25);
  EXPECT_DOUBLE_EQ(segments[0].y, 0.75);
  EXPECT_EQ(segments[0].zoom_level, 2.0);
  EXPECT_EQ(segments[0].source, ZoomSegmentSource::click);
  EXPECT_FALSE(segments[0].edited);
  EXPECT_EQ(segments[1].id, "auto-click-9000");
  EXPECT_DOUBLE_EQ(segments[1].start, 8.7);
  EXPECT_DOUBLE_EQ(segments[1].end, 11.5);
  EXPECT_DOUBLE_EQ(segments[1].x, 0.8);
  EXPECT_DOUBLE_EQ(segments[1].y, 0.2);
}

TEST(ClickSegments, ClicksNearTheStartAndEnd) {
  struct Case {
    double click;
    bool kept;
    double start;
    double end;
  };
  // D = 20: clicks count from 0.2 s to before 19.2 s; a zoom starts at 0 at the earliest and ends by 19.8.
  const std::vector<Case> cases = {
      {0.1, false, 0, 0}, {0.2, true, 0.0, 2.7}, {19.5, false, 0, 0}, {19.2, false, 0, 0}, {19.0, true, 18.7, 19.8},
  };
  for (const Case& c : cases) {
    RecordingMetadata m = recording(20.0);
    m.events = {event_at(c.click, 0.5, 0.5)};
    const auto segments = plan(m);
    ASSERT_EQ(segments.size(), c.kept ? 1u : 0u) << c.click;
    if (!c.kept) continue;
    EXPECT_NEAR(segments[0].start, c.start, 1e-9) << c.click;
    EXPECT_NEAR(segments[0].end, c.end, 1e-9) << c.click;
  }
}

TEST(ClickSegments, OnlyClicksInsideTheDisplayCount) {
  RecordingMetadata m = recording(20.0);
  m.display_origin_x = 100;
  m.display_origin_y = 50;
  m.display_points_width = 800;
  m.display_points_height = 600;
  const auto at = [](double t, double x, double y) { return InputEvent{ns(t), x, y, left_click}; };
  m.events = {at(1.0, 99.9, 300), at(4.0, 900, 300),  // left of the origin; on the right edge
              at(7.0, 500, 650),  at(10.0, std::nan(""), 300), at(13.0, 500, std::numeric_limits<double>::infinity()),
              at(16.0, 300, 200)};
  const auto segments = plan(m);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].id, "auto-click-16000");
  EXPECT_DOUBLE_EQ(segments[0].x, 0.25);
  EXPECT_DOUBLE_EQ(segments[0].y, 0.25);
}

TEST(ClickSegments, DisplaySizeFallsBackToVideoSizeOverScale) {
  RecordingMetadata m = recording(20.0);
  m.display_points_width = 0;
  m.display_points_height = -1;
  m.screen_width = 2000;
  m.screen_height = 1000;
  m.scale_factor = 2;  // 1000 x 500 points
  m.events = {{ns(2.0), 750, 125, left_click}};
  const auto segments = plan(m);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_DOUBLE_EQ(segments[0].x, 0.75);
  EXPECT_DOUBLE_EQ(segments[0].y, 0.25);

  m.screen_width = 0;  // no area: no clicks
  EXPECT_TRUE(plan(m).empty());
}

TEST(ClickSegments, OrderAndIds) {
  RecordingMetadata m = recording(30.0);
  // Out of order in the list; the group starts at its earliest click. 1.2505 s rounds half away to 1251.
  m.events = {event_at(12.0, 0.3, 0.3), event_at(1.2505, 0.1, 0.2), event_at(2.0, 0.9, 0.9)};
  const auto segments = plan(m);
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].id, "auto-click-1251");
  EXPECT_DOUBLE_EQ(segments[0].x, 0.1);
  EXPECT_EQ(segments[1].id, "auto-click-12000");
}

TEST(ClickSegments, SegmentThatWouldBeEmptyIsDropped) {
  const std::vector<ClickSample> group = {{0.5, {0.5, 0.5}}};
  // D = 0.3: the end would be max(D - 0.2, start) = start.
  EXPECT_FALSE(auto_click_segment(0.3, group));
  EXPECT_FALSE(auto_click_segment(10.0, {}));
  const auto kept = auto_click_segment(10.0, group);
  ASSERT_TRUE(kept);
  EXPECT_DOUBLE_EQ(kept->start, 0.2);
  EXPECT_DOUBLE_EQ(kept->end, 3.0);
}

}  // namespace
}  // namespace pv::zoom
