#include "zoom_plan/plan_auto_zoom.h"

#include <gtest/gtest.h>

#include "zoom_plan/zoom_plan_test_support.h"

namespace pv::zoom {
namespace {

using namespace testing;

TEST(PlanAutoZoom, NoDurationGivesAnEmptyDocument) {
  auto empty = plan_auto_zoom(recording(std::nullopt), std::nullopt);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->segments.empty());
  EXPECT_TRUE(empty->camera_path.empty());

  // Even caller segments are dropped when there is nothing to plan over.
  auto zero = plan_auto_zoom(recording(0.0), std::vector{segment(0, 1, 0.5, 0.5, 2)});
  ASSERT_TRUE(zero);
  EXPECT_TRUE(zero->segments.empty());
  EXPECT_TRUE(zero->camera_path.empty());
}

TEST(PlanAutoZoom, CallerSegmentsAreReturnedUnchanged) {
  RecordingMetadata m = recording(6.0, 30);
  m.events = {event_at(1.0, 0.2, 0.2)};  // would plan a click segment; the caller's list wins
  const std::vector<ZoomSegment> given = {segment(4.0, 5.0, 0.9, 0.1, 3.0, ZoomSegmentSource::manual, "b"),
                                          segment(3.0, 2.0, 0.5, 0.5, 2.0, ZoomSegmentSource::click, "bad"),
                                          segment(1.0, 2.0, 0.4, 0.6, 2.0, ZoomSegmentSource::click, "a")};
  auto doc = plan_auto_zoom(m, given);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->segments, given);
  EXPECT_EQ(doc->camera_path.size(), 181u);

  auto none = plan_auto_zoom(m, std::vector<ZoomSegment>{});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->segments.empty());
  EXPECT_EQ(none->camera_path.size(), 181u);
}

TEST(PlanAutoZoom, RelativeAndAbsoluteStampsGiveTheSamePlan) {
  constexpr uint64_t unix_ns = 1'765'000'000'000'000'000ull;
  const auto events_at = [](uint64_t offset) {
    return std::vector<InputEvent>{
        event_at(0.9, 0.5, 0.5, mouse_move, offset), event_at(1.0, 0.3, 0.4, left_click, offset),
        event_at(1.6, 0.35, 0.45, mouse_move, offset), event_at(6.0, 0.7, 0.2, right_click, offset)};
  };
  RecordingMetadata relative = recording(10.0, 30);
  relative.events = events_at(0);
  RecordingMetadata absolute = recording(10.0, 30);
  absolute.events = events_at(unix_ns);
  absolute.first_frame_pts = unix_ns;

  auto a = plan_auto_zoom(relative, std::nullopt);
  auto b = plan_auto_zoom(absolute, std::nullopt);
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  ASSERT_EQ(a->segments.size(), 2u);
  EXPECT_EQ(a->segments, b->segments);
  ASSERT_EQ(a->camera_path.size(), b->camera_path.size());
  for (size_t i = 0; i < a->camera_path.size(); ++i) {
    EXPECT_NEAR(a->camera_path[i].zoom, b->camera_path[i].zoom, 1e-9) << i;
    EXPECT_NEAR(a->camera_path[i].x, b->camera_path[i].x, 1e-9) << i;
  }
  EXPECT_GT(a->camera_path[60].zoom, 1.5);  // zoomed on the first click by t = 2 s
}

TEST(PlanAutoZoom, AbsoluteStampsWithoutDurationStayBounded) {
  // No precise duration and Unix-time stamps: the plan spans the events, not 56 years.
  constexpr uint64_t unix_ns = 1'765'000'000'000'000'000ull;
  RecordingMetadata m = recording(std::nullopt, 60);
  m.events = {event_at(0.0, 0.5, 0.5, mouse_move, unix_ns), event_at(2.0, 0.5, 0.5, left_click, unix_ns),
              event_at(8.0, 0.5, 0.5, mouse_move, unix_ns)};
  auto doc = plan_auto_zoom(m, std::nullopt);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->camera_path.size(), 481u);
  EXPECT_EQ(doc->camera_path.back().timestamp, 8.0);
  ASSERT_EQ(doc->segments.size(), 1u);
  EXPECT_EQ(doc->segments[0].id, "auto-click-2000");

  RecordingMetadata too_long = recording(100000.0, 240);
  EXPECT_FALSE(plan_auto_zoom(too_long, std::nullopt));
}

}  // namespace
}  // namespace pv::zoom
