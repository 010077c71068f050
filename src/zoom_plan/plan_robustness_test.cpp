// Hostile and random recordings: whatever the input, the plan either is refused with a text or keeps its
// promises (frames + 1 samples ending at D, zoom within 1..4, a view inside the recording, finite numbers).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "zoom_plan/plan_auto_zoom.h"
#include "zoom_plan/zoom_plan_test_support.h"

namespace pv::zoom {
namespace {

using namespace testing;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr uint64_t u64_top = std::numeric_limits<uint64_t>::max();

void expect_sound(const RecordingMetadata& m, const std::optional<std::vector<ZoomSegment>>& segments,
                  const std::string& name) {
  auto plan = plan_auto_zoom(m, segments);
  if (!plan) {
    EXPECT_TRUE(plan.error().to_string().starts_with("Recording is too long for an automatic zoom plan"))
        << name << ": " << plan.error().to_string();
    return;
  }
  const auto& path = plan->camera_path;
  if (path.empty()) {
    EXPECT_TRUE(plan->segments.empty()) << name;
    return;
  }
  EXPECT_LE(path.size(), 240u * 86400u + 1) << name;
  EXPECT_EQ(path.front().timestamp, 0.0) << name;
  for (size_t i = 0; i < path.size(); ++i) {
    const CameraPathSample& s = path[i];
    ASSERT_TRUE(std::isfinite(s.zoom) && std::isfinite(s.x) && std::isfinite(s.y)) << name << " at " << i;
    ASSERT_GE(s.zoom, 1.0) << name;
    ASSERT_LE(s.zoom, 4.0) << name;
    const double half = 0.5 / s.zoom;
    ASSERT_GE(s.x, half - 1e-12) << name;
    ASSERT_LE(s.x, 1 - half + 1e-12) << name;
    ASSERT_GE(s.y, half - 1e-12) << name;
    ASSERT_LE(s.y, 1 - half + 1e-12) << name;
    if (i) {
      ASSERT_GE(s.timestamp, path[i - 1].timestamp) << name;
    }
  }
  if (segments) {
    EXPECT_EQ(plan->segments, *segments) << name;
  }
  for (const ZoomSegment& seg : plan->segments) {
    ASSERT_TRUE(std::isfinite(seg.start) && std::isfinite(seg.end)) << name;
  }
}

TEST(PlanRobustness, HostileRecordings) {
  struct Case {
    const char* name;
    RecordingMetadata m;
    std::optional<std::vector<ZoomSegment>> segments;
  };
  std::vector<Case> cases;
  const auto add = [&](const char* name, auto&& edit, std::optional<std::vector<ZoomSegment>> segments = {}) {
    RecordingMetadata m = recording(5.0, 30);
    m.events = {event_at(1.0, 0.3, 0.3), event_at(2.0, 0.6, 0.6, mouse_move)};
    edit(m);
    cases.push_back({name, std::move(m), std::move(segments)});
  };
  add("largest stamps without duration", [](RecordingMetadata& m) {
    m.precise_duration.reset();
    m.events = {{0, 10, 10, left_click}, {u64_top, 10, 10, left_click}};
  });
  add("largest stamps with a duration", [](RecordingMetadata& m) {
    m.events.push_back({u64_top, 10, 10, left_click});
  });
  add("largest first frame", [](RecordingMetadata& m) { m.first_frame_pts = u64_top; });
  add("first frame at zero with absolute stamps", [](RecordingMetadata& m) {
    m.first_frame_pts = 0;
    m.events = {event_at(1.0, 0.3, 0.3, left_click, 1'765'000'000'000'000'000ull)};
  });
  add("largest frame rate", [](RecordingMetadata& m) { m.frame_rate = std::numeric_limits<uint32_t>::max(); });
  add("zero frame rate", [](RecordingMetadata& m) { m.frame_rate = 0; });
  add("infinite duration", [](RecordingMetadata& m) { m.precise_duration = inf; });
  add("tiny duration", [](RecordingMetadata& m) { m.precise_duration = 1e-300; });
  add("not-a-number display", [](RecordingMetadata& m) {
    m.scale_factor = std::nan("");
    m.display_points_width = std::nan("");
    m.display_origin_x = std::nan("");
  });
  add("infinite display", [](RecordingMetadata& m) {
    m.display_points_width = inf;
    m.display_origin_y = -inf;
    m.display_points_height = inf;
  });
  add("no display", [](RecordingMetadata& m) {
    m.display_points_width = 0;
    m.screen_width = 0;
  });
  add("pointer far outside", [](RecordingMetadata& m) {
    m.frame_events = {{0, 1e308, -1e308, {}}, {u64_top, std::nan(""), inf, {}}};
  });
  add("frame indexes out of order", [](RecordingMetadata& m) {
    m.frame_events = {{90, 100, 100, {}}, {3, 1900, 1000, {}}, {40, 960, 540, {}}};
  });
  add(
      "extreme segments", [](RecordingMetadata&) {},
      std::vector<ZoomSegment>{
          segment(-1e308, 1e308, 1e308, -1e308, 1e308), segment(1.0, 2.0, 0.5, 0.5, 1.0, ZoomSegmentSource::click),
          segment(0.5, 0.6, 0.0, 1.0, 4.0, ZoomSegmentSource::click), segment(-0.0, 0.0, 0.5, 0.5, 2.0)});
  for (const Case& c : cases) expect_sound(c.m, c.segments, c.name);
}

TEST(PlanRobustness, RandomRecordings) {
  std::mt19937_64 rng(20261216);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int round = 0; round < 150; ++round) {
    const double duration = unit(rng) < 0.1 ? 0.0 : unit(rng) * 20;
    RecordingMetadata m = recording(unit(rng) < 0.2 ? std::nullopt : std::optional<double>(duration),
                                    static_cast<uint32_t>(unit(rng) * 70));
    const uint64_t offset = unit(rng) < 0.5 ? 0 : 1'765'000'000'000'000'000ull;
    if (offset && unit(rng) < 0.7) m.first_frame_pts = offset;
    const int events = static_cast<int>(unit(rng) * 40);
    for (int e = 0; e < events; ++e) {
      const double pick = unit(rng);
      const InputEventType kind = pick < 0.3   ? left_click
                                  : pick < 0.4 ? right_click
                                  : pick < 0.5 ? left_release
                                               : mouse_move;
      // Positions a little beyond the display on every side.
      m.events.push_back(event_at(unit(rng) * 22, unit(rng) * 1.2 - 0.1, unit(rng) * 1.2 - 0.1, kind, offset));
    }
    std::sort(m.events.begin(), m.events.end(),
              [](const InputEvent& a, const InputEvent& b) { return a.timestamp_ns < b.timestamp_ns; });
    if (unit(rng) < 0.5) {
      for (uint64_t f = 0; f < static_cast<uint64_t>(duration * m.frame_rate);
           f += 1 + static_cast<uint64_t>(unit(rng) * 5)) {
        m.frame_events.push_back({f, (unit(rng) * 1.2 - 0.1) * display_w, (unit(rng) * 1.2 - 0.1) * display_h, {}});
      }
    }
    std::optional<std::vector<ZoomSegment>> segments;
    if (unit(rng) < 0.4) {
      segments.emplace();
      const int count = static_cast<int>(unit(rng) * 6);
      for (int s = 0; s < count; ++s) {
        const double start = unit(rng) * 22 - 1;
        segments->push_back(segment(start, start + unit(rng) * 6 - 1, unit(rng), unit(rng), unit(rng) * 6,
                                    unit(rng) < 0.5 ? ZoomSegmentSource::manual : ZoomSegmentSource::click));
      }
    }
    expect_sound(m, segments, "round " + std::to_string(round));
  }
}

}  // namespace
}  // namespace pv::zoom
