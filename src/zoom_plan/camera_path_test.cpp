#include "zoom_plan/camera_path.h"

#include <gtest/gtest.h>

#include <cmath>

#include "zoom_plan/zoom_plan_test_support.h"

namespace pv::zoom {
namespace {

using namespace testing;

std::vector<CameraPathSample> path_of(const RecordingMetadata& m, const std::vector<ZoomSegment>& segments) {
  auto clock = plan_clock(m);
  EXPECT_TRUE(clock);
  return plan_camera_path(m, *clock, segments);
}

// Every sample keeps the view inside the recording.
void expect_inside(const std::vector<CameraPathSample>& path) {
  for (const CameraPathSample& s : path) {
    ASSERT_GE(s.zoom, 1.0);
    ASSERT_LE(s.zoom, 4.0);
    const double half = 0.5 / s.zoom;
    if (s.zoom == 1.0) {
      ASSERT_EQ(s.x, 0.5);
      ASSERT_EQ(s.y, 0.5);
    }
    ASSERT_GE(s.x, half - 1e-12);
    ASSERT_LE(s.x, 1 - half + 1e-12);
    ASSERT_GE(s.y, half - 1e-12);
    ASSERT_LE(s.y, 1 - half + 1e-12);
  }
}

TEST(FrameGrid, SampleCountAndTimes) {
  const FrameGrid one_second = frame_grid(30, 1.0);
  EXPECT_EQ(one_second.frames, 30u);
  EXPECT_EQ(one_second.time_of(0), 0.0);
  EXPECT_DOUBLE_EQ(one_second.time_of(1), 1.0 / 30);
  EXPECT_EQ(one_second.time_of(30), 1.0);

  const FrameGrid partial = frame_grid(30, 0.95);  // 28.5 frames round up; the last sample sits at D
  EXPECT_EQ(partial.frames, 29u);
  EXPECT_EQ(partial.time_of(29), 0.95);

  EXPECT_EQ(frame_grid(0, 3.0).fps, 1.0);
  EXPECT_EQ(frame_grid(0, 3.0).frames, 3u);
  EXPECT_EQ(frame_grid(300, 1.0).fps, 240.0);
  EXPECT_EQ(frame_grid(300, 1.0).frames, 240u);
}

TEST(CameraPath, OneSecondAtThirtyFps) {
  const auto path = path_of(recording(1.0, 30), {});
  ASSERT_EQ(path.size(), 31u);
  for (size_t i = 0; i < path.size(); ++i) EXPECT_DOUBLE_EQ(path[i].timestamp, i / 30.0);
  EXPECT_EQ(path.back().timestamp, 1.0);
}

TEST(CameraPath, WithoutSegmentsTheCameraStaysWide) {
  RecordingMetadata m = recording(3.0, 60);
  m.events = {event_at(0.5, 0.1, 0.1, mouse_move), event_at(1.0, 0.9, 0.2), event_at(2.0, 0.95, 0.95, mouse_move)};
  for (const CameraPathSample& s : path_of(m, {})) {
    EXPECT_EQ(s.zoom, 1.0);
    EXPECT_EQ(s.x, 0.5);
    EXPECT_EQ(s.y, 0.5);
  }
}

TEST(CameraPath, FirstStepOfTheZoomSpring) {
  // A manual segment active from t = 0: one step at 30 fps from zoom 1 towards 2 at the zoom-in rate.
  const auto path = path_of(recording(2.0, 30), {segment(0.0, 2.0, 0.5, 0.5, 2.0)});
  ASSERT_GT(path.size(), 1u);
  EXPECT_NEAR(path[0].zoom, 1.0660757738827047, 1e-12);
  EXPECT_GT(path[5].zoom, path[0].zoom);
}

TEST(CameraPath, ManualSegmentNearTheEdgeConvergesToTheClamp) {
  // Centre x = 0.95 at zoom 2: the half window is 0.25, so the centre can go no further than 0.75.
  const auto path = path_of(recording(6.0, 60), {segment(0.5, 5.0, 0.95, 0.5, 2.0)});
  expect_inside(path);
  const CameraPathSample& settled = path[static_cast<size_t>(4.5 * 60)];
  EXPECT_NEAR(settled.zoom, 2.0, 1e-3);
  EXPECT_NEAR(settled.x, 0.75, 1e-9);
  EXPECT_NEAR(settled.y, 0.5, 1e-9);
  for (const CameraPathSample& s : path) EXPECT_LE(s.x, 0.75);
  // After the segment the camera zooms back out to the whole recording.
  EXPECT_NEAR(path.back().zoom, 1.0, 0.01);
}

TEST(CameraPath, ZoomAboveFourIsCappedAndStaysInside) {
  const auto path = path_of(recording(4.0, 30), {segment(0.0, 4.0, 0.02, 0.98, 10.0)});
  expect_inside(path);
  EXPECT_NEAR(path.back().zoom, 4.0, 1e-3);
  EXPECT_NEAR(path.back().x, 0.125, 1e-6);
  EXPECT_NEAR(path.back().y, 0.875, 1e-6);
}

TEST(CameraPath, SegmentsWithoutEffectAreIgnored) {
  const std::vector<ZoomSegment> inert = {segment(2.0, 1.0, 0.3, 0.3, 2.0), segment(1.0, 1.0, 0.3, 0.3, 2.0),
                                          segment(0.0, 3.0, 0.3, 0.3, 0.5)};
  for (const CameraPathSample& s : path_of(recording(3.0, 30), inert)) {
    EXPECT_EQ(s.zoom, 1.0);
    EXPECT_EQ(s.x, 0.5);
  }
}

TEST(CameraPath, ClickSegmentNeedsARecentPointer) {
  const ZoomSegment click = segment(1.0, 4.0, 0.3, 0.3, 2.0, ZoomSegmentSource::click);
  RecordingMetadata outside = recording(5.0, 30);
  outside.frame_events = {{0, -50, -50}, {60, 5000, 300}};  // never inside the display
  for (const CameraPathSample& s : path_of(outside, {click})) EXPECT_EQ(s.zoom, 1.0);

  RecordingMetadata inside = recording(5.0, 30);
  for (uint64_t i = 0; i <= 150; ++i) inside.frame_events.push_back({i, 0.3 * display_w, 0.3 * display_h});
  const auto path = path_of(inside, {click});
  expect_inside(path);
  EXPECT_NEAR(path[120].zoom, 2.0, 1e-2);
  EXPECT_NEAR(path[120].x, 0.3, 1e-3);

  // A pointer last seen more than 0.25 s before the segment no longer counts.
  RecordingMetadata stale = recording(5.0, 30);
  stale.frame_events = {{0, 0.3 * display_w, 0.3 * display_h}, {10, -1, -1}};
  for (const CameraPathSample& s : path_of(stale, {click})) EXPECT_EQ(s.zoom, 1.0);
}

TEST(CameraPath, CentreHoldsInsideTheDeadZoneAndFollowsOutside) {
  // Zoom 2 at the middle: the half window is 0.25 and the dead zone 0.18 around the centre.
  const ZoomSegment click = segment(0.0, 10.0, 0.5, 0.5, 2.0, ZoomSegmentSource::click);
  RecordingMetadata m = recording(10.0, 30);
  for (uint64_t i = 0; i <= 300; ++i) {
    const double fx = i < 150 ? 0.62 : 0.95;  // inside the dead zone, then far right
    m.frame_events.push_back({i, fx * display_w, 0.5 * display_h});
  }
  const auto path = path_of(m, {click});
  expect_inside(path);
  EXPECT_NEAR(path[140].x, 0.5, 1e-9);
  EXPECT_GT(path[290].x, 0.6);
  EXPECT_LE(path[290].x, 0.75);
  EXPECT_NEAR(path[290].y, 0.5, 1e-9);
}

TEST(PointerTrack, HeldPositionsAndSeenFlags) {
  RecordingMetadata m = recording(0.1, 30);  // 3 frames plus the start
  m.frame_events = {{1, 960, 540}, {2, -10, 540}};
  auto clock = plan_clock(m);
  ASSERT_TRUE(clock);
  const auto track = pointer_track(m, *clock, frame_grid(30, 0.1));
  ASSERT_EQ(track.size(), 4u);
  EXPECT_FALSE(track[0].seen);
  EXPECT_EQ(track[0].position, (NormalisedPoint{0.5, 0.5}));
  EXPECT_TRUE(track[1].seen);
  EXPECT_FALSE(track[2].seen);  // outside: not seen, but the held position stays
  EXPECT_EQ(track[2].position, (NormalisedPoint{0.5, 0.5}));
  EXPECT_FALSE(track[3].seen);

  // Without frame events, the input events by their time.
  RecordingMetadata from_events = recording(0.1, 30);
  from_events.events = {event_at(0.04, 0.25, 0.75, mouse_move)};
  auto clock2 = plan_clock(from_events);
  ASSERT_TRUE(clock2);
  const auto track2 = pointer_track(from_events, *clock2, frame_grid(30, 0.1));
  EXPECT_FALSE(track2[1].seen);  // 1/30 s is before the event
  EXPECT_TRUE(track2[2].seen);
  EXPECT_EQ(track2[2].position, (NormalisedPoint{0.25, 0.75}));
  EXPECT_TRUE(track2[3].seen);
}

TEST(OneEuro, HandComputedSteps) {
  std::vector<PointerTrackEntry> track = {
      {{0.2, 0.6}, true}, {{0.4, 0.6}, true}, {{0.9, 0.9}, false}, {{0.5, 0.5}, false}};
  one_euro_smooth_path(track, 1.0 / 30);
  EXPECT_EQ(track[0].position, (NormalisedPoint{0.2, 0.6}));  // the first value passes unchanged
  EXPECT_NEAR(track[1].position.x, 0.24980116884018233, 1e-15);
  EXPECT_DOUBLE_EQ(track[1].position.y, 0.6);       // a still axis stays still
  EXPECT_EQ(track[2].position, track[1].position);  // unseen entries hold the last output
  EXPECT_FALSE(track[2].seen);
  EXPECT_EQ(track[3].position, track[1].position);

  std::vector<PointerTrackEntry> never_seen = {{{0.9, 0.1}, false}};
  one_euro_smooth_path(never_seen, 1.0 / 30);
  EXPECT_EQ(never_seen[0].position, (NormalisedPoint{0.5, 0.5}));
}

}  // namespace
}  // namespace pv::zoom
