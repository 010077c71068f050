#include "zoom_plan/zoom_plan_command.h"

#include <gtest/gtest.h>

#include "db/events_db.h"
#include "db/events_io.h"
#include <sqlite3.h>

#include <fstream>

#include "db/sqlite.h"
#include "json/json.h"
#include "projects/test_fixture.h"
#include "zoom_plan/zoom_plan_test_support.h"

namespace pv::zoom {
namespace {

namespace fs = std::filesystem;
using namespace zoom::testing;

// The recorder stamps events with Unix nanoseconds and keeps the first frame's time on the same clock.
constexpr uint64_t unix_ns = 1'765'000'000'000'000'000ull;

class ZoomPlanCommand : public projects::testing::ProjectsFixture {
protected:
  void SetUp() override {
    ProjectsFixture::SetUp();
    folder_ = default_root_ / "project-1700000000000";
    fs::create_directories(folder_);
  }

  // A stopped 20 s recording at 30 fps with clicks at 1.0, 3.0, 5.2 and 9.0 s and a still pointer per frame.
  void record(bool with_session_row = true) {
    auto store = db::open_events_db(folder_ / "events.db");
    ASSERT_TRUE(store) << store.error().to_string();
    std::vector<InputEvent> events;
    for (double t : {1.0, 3.0, 5.2, 9.0}) {
      events.push_back(event_at(t, 0.25, 0.75, left_click, unix_ns));
      events.push_back(event_at(t + 0.1, 0.25, 0.75, left_release, unix_ns));
    }
    std::vector<FrameEvent> frames;
    for (uint64_t i = 0; i <= 600; ++i) frames.push_back({i, 0.25 * display_w, 0.75 * display_h, {}});
    ASSERT_TRUE(db::insert_event_batch(**store, events, frames));
    if (!with_session_row) return;
    RecordingMetadata metadata = recording(20.0, 30);
    metadata.first_frame_pts = unix_ns;
    ASSERT_TRUE(db::write_session_metadata(**store, metadata));
  }

  void exec(const char* sql) {
    auto connection = db::Connection::open(folder_ / "events.db", SQLITE_OPEN_READWRITE);
    ASSERT_TRUE(connection) << connection.error().to_string();
    auto done = connection->exec(sql);
    ASSERT_TRUE(done) << done.error().to_string();
  }

  fs::path folder_;
};

TEST_F(ZoomPlanCommand, PlansFromTheRecordedClicks) {
  record();
  auto plan = generate_auto_zoom_plan(env_, folder_.string(), std::nullopt);
  ASSERT_TRUE(plan) << plan.error().to_string();
  ASSERT_EQ(plan->segments.size(), 2u);
  EXPECT_EQ(plan->segments[0].id, "auto-click-1000");
  EXPECT_DOUBLE_EQ(plan->segments[0].start, 0.7);
  EXPECT_DOUBLE_EQ(plan->segments[0].end, 7.7);
  EXPECT_DOUBLE_EQ(plan->segments[0].x, 0.25);
  EXPECT_DOUBLE_EQ(plan->segments[0].y, 0.75);
  EXPECT_EQ(plan->segments[1].id, "auto-click-9000");
  ASSERT_EQ(plan->camera_path.size(), 601u);
  EXPECT_EQ(plan->camera_path.back().timestamp, 20.0);
  EXPECT_GT(plan->camera_path[90].zoom, 1.9);  // zoomed on the first click by 3 s
  EXPECT_NEAR(plan->camera_path[90].x, 0.25, 1e-3);

  // The same plan, as the command replies it; JSON null counts as no segments.
  auto reply = commands::generate_auto_zoom_plan(env_, folder_.string(), nlohmann::json(nullptr));
  ASSERT_TRUE(reply) << reply.error().to_string();
  EXPECT_TRUE(reply->starts_with(
      R"({"segments":[{"id":"auto-click-1000","start":0.7,"end":7.7,"x":0.25,"y":0.75,"zoomLevel":2.0,)"
      R"("source":"click","edited":false},)"))
      << reply->substr(0, 200);
  EXPECT_NE(reply->find(R"(],"cameraPath":[{"timestamp":0.0,"zoom":)"), std::string::npos);
  EXPECT_EQ(*reply, json::to_compact(*plan));
}

TEST_F(ZoomPlanCommand, CallerSegmentsReplaceThePlannedOnes) {
  record();
  const nlohmann::json given = nlohmann::json::parse(
      R"([{"id":"mine","start":2,"end":4,"x":0.9,"y":0.1,"zoomLevel":3,"source":"manual","edited":true}])");
  auto kept = commands::generate_auto_zoom_plan(env_, folder_.string(), given);
  ASSERT_TRUE(kept) << kept.error().to_string();
  EXPECT_TRUE(kept->starts_with(
      R"({"segments":[{"id":"mine","start":2.0,"end":4.0,"x":0.9,"y":0.1,"zoomLevel":3.0,"source":"manual","edited":true}],)"))
      << kept->substr(0, 200);

  auto none = generate_auto_zoom_plan(env_, folder_.string(), std::vector<ZoomSegment>{});
  ASSERT_TRUE(none) << none.error().to_string();
  EXPECT_TRUE(none->segments.empty());
  EXPECT_EQ(none->camera_path.size(), 601u);
  for (const CameraPathSample& s : none->camera_path) ASSERT_EQ(s.zoom, 1.0);

  auto bad = commands::generate_auto_zoom_plan(env_, folder_.string(), nlohmann::json::parse(R"([{"id":"x"}])"));
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().to_string().find("missing field `start`"), std::string::npos) << bad.error().to_string();
}

TEST_F(ZoomPlanCommand, AFolderWithoutAStoreIsReportedAndLeftAlone) {
  auto plan = generate_auto_zoom_plan(env_, folder_.string(), std::nullopt);
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error().to_string(), "Events database not found at " + (folder_ / "events.db").string());
  EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(ZoomPlanCommand, LoadingFailuresGiveTheirTexts) {
  record(false);  // interrupted: events, no session row
  auto no_row = generate_auto_zoom_plan(env_, folder_.string(), std::nullopt);
  ASSERT_FALSE(no_row);
  EXPECT_EQ(no_row.error().to_string(), "Failed to load recording metadata: Query returned no rows");

  RecordingMetadata metadata = recording(20.0, 30);
  {
    auto store = db::open_events_db(folder_ / "events.db");
    ASSERT_TRUE(store);
    ASSERT_TRUE(db::write_session_metadata(**store, metadata));
  }
  exec("INSERT INTO events (timestamp_ns, mouse_x, mouse_y, event_type) VALUES ('soon', 1, 2, 'LeftClick')");
  auto bad_event = generate_auto_zoom_plan(env_, folder_.string(), std::nullopt);
  ASSERT_FALSE(bad_event);
  EXPECT_TRUE(bad_event.error().to_string().starts_with("Failed to load input events: "))
      << bad_event.error().to_string();

  fs::remove(folder_ / "events.db");
  fs::remove(folder_ / "events.db-wal");
  fs::remove(folder_ / "events.db-shm");
  std::ofstream(folder_ / "events.db") << "not a database, just text that is long enough to be read";
  auto not_a_store = generate_auto_zoom_plan(env_, folder_.string(), std::nullopt);
  ASSERT_FALSE(not_a_store);
  EXPECT_TRUE(not_a_store.error().to_string().starts_with("Failed to open events database: "))
      << not_a_store.error().to_string();
}

TEST_F(ZoomPlanCommand, UnreadableFrameSamplesFallBackToTheInputEvents) {
  record();
  exec("INSERT INTO frame_events (frame_index, mouse_x, mouse_y, cursor_type) VALUES (700, 'left', 0, 'arrow')");
  auto plan = generate_auto_zoom_plan(env_, folder_.string(), std::nullopt);
  ASSERT_TRUE(plan) << plan.error().to_string();
  ASSERT_EQ(plan->segments.size(), 2u);
  // The clicks still place the pointer, so the camera still zooms.
  EXPECT_GT(plan->camera_path[90].zoom, 1.9);
}

TEST_F(ZoomPlanCommand, PathRulesComeFirst) {
  const fs::path outside = base_ / "elsewhere";
  fs::create_directories(outside);
  auto plan = generate_auto_zoom_plan(env_, outside.string(), std::nullopt);
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error().to_string(), "Project path is outside the Pennyvale recording folders");
  EXPECT_FALSE(fs::exists(outside / "events.db"));

  auto relative = generate_auto_zoom_plan(env_, "projects/../x", std::nullopt);
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error().to_string(), "Project path must be absolute and cannot contain '..'");
}

}  // namespace
}  // namespace pv::zoom
