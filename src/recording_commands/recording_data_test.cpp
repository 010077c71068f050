#include "recording_commands/recording_data.h"

#include <gtest/gtest.h>

#include <fstream>

#include "db/events_io.h"
#include "projects/test_fixture.h"

namespace pv::recording_commands {
namespace {

namespace fs = std::filesystem;

class RecordingData : public projects::testing::ProjectsFixture {
protected:
  void SetUp() override {
    ProjectsFixture::SetUp();
    folder_ = default_root_ / "project-1700000000000";
    fs::create_directories(folder_);
  }

  // A recording as the writer leaves it: a batch of each, and the session row when it was stopped.
  void record(bool stopped) {
    auto store = db::open_events_db(folder_ / "events.db");
    ASSERT_TRUE(store) << store.error().to_string();
    std::vector<records::InputEvent> events = {{20, 1, 2, records::LeftClick{}}, {10, 3, 4, records::KeyDown{6}}};
    std::vector<records::FrameEvent> frames = {{1, 5, 6, records::CursorType::hand}, {0, 7, 8, {}}};
    ASSERT_TRUE(db::insert_event_batch(**store, events, frames));
    if (stopped) {
      records::RecordingMetadata metadata;
      metadata.screen_width = 1280;
      metadata.frame_rate = 30;
      metadata.events = events;  // never stored: the reply carries empty lists
      ASSERT_TRUE(db::write_session_metadata(**store, metadata));
    }
  }

  fs::path folder_;
};

TEST_F(RecordingData, AStoppedRecordingAnswersAllThree) {
  record(true);
  auto metadata = get_recording_metadata(env_, folder_.string());
  ASSERT_TRUE(metadata) << metadata.error().to_string();
  EXPECT_EQ(metadata->screen_width, 1280u);
  EXPECT_TRUE(metadata->events.empty());
  EXPECT_TRUE(metadata->frame_events.empty());

  auto events = load_recording_events(env_, folder_.string());
  ASSERT_TRUE(events) << events.error().to_string();
  ASSERT_EQ(events->size(), 2u);
  EXPECT_EQ((*events)[0].timestamp_ns, 10u);
  EXPECT_EQ(std::get<records::KeyDown>((*events)[0].event_type).keycode, 6);

  auto frames = load_frame_events(env_, folder_.string());
  ASSERT_TRUE(frames) << frames.error().to_string();
  ASSERT_EQ(frames->size(), 2u);
  EXPECT_EQ((*frames)[1].cursor_type, records::CursorType::hand);
}

TEST_F(RecordingData, AnInterruptedRecordingHasItsEventsButNoSessionRow) {
  record(false);
  auto metadata = get_recording_metadata(env_, folder_.string());
  ASSERT_FALSE(metadata);
  EXPECT_EQ(metadata.error().to_string(), "Failed to load metadata: Query returned no rows");
  EXPECT_TRUE(load_recording_events(env_, folder_.string()));
  EXPECT_TRUE(load_frame_events(env_, folder_.string()));
}

TEST_F(RecordingData, FailuresGiveTheCommandsTexts) {
  std::string store = (folder_ / "events.db").string();
  auto missing = load_recording_events(env_, folder_.string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_string(), "Events database not found at " + store);
  EXPECT_FALSE(get_recording_metadata(env_, folder_.string()));
  EXPECT_FALSE(load_frame_events(env_, folder_.string()));
  EXPECT_FALSE(fs::exists(store)) << "a reader must never create the store";

  // The path rules answer first, in their own words, and nothing is touched.
  fs::path outside = base_ / "elsewhere";
  fs::create_directories(outside);
  struct Case {
    std::string path;
    std::string error;
  };
  const Case refused[] = {
      {"recordings/one", "Project path must be absolute and cannot contain '..'"},
      {(folder_ / ".." / "project-2").string(), "Project path must be absolute and cannot contain '..'"},
      {outside.string(), "Project path is outside the Pennyvale recording folders"},
      {default_root_.string(), "Project path is outside the Pennyvale recording folders"},
  };
  for (const auto& c : refused) {
    auto metadata = get_recording_metadata(env_, c.path);
    ASSERT_FALSE(metadata) << c.path;
    EXPECT_EQ(metadata.error().to_string(), c.error) << c.path;
  }
  EXPECT_TRUE(fs::is_empty(outside));
  auto gone = load_frame_events(env_, (default_root_ / "gone").string());
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().to_string().starts_with("Project does not exist: ")) << gone.error().to_string();

  std::ofstream(store) << std::string(4096, 'x');
  auto broken = load_recording_events(env_, folder_.string());
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().to_string(), "Failed to open database: file is not a database");
}

TEST_F(RecordingData, ABadRowFailsTheWholeRead) {
  record(true);
  {
    auto store = db::open_events_db(folder_ / "events.db");
    ASSERT_TRUE(store);
    (*store)->with_lock([](db::EventsDb::Locked& locked) {
      ASSERT_TRUE(
          locked.connection.exec("INSERT INTO events VALUES (NULL, 'late', 0, 0, 'LeftClick');"
                                 "INSERT INTO frame_events VALUES (9, 0, 'x', 'arrow')"));
    });
  }
  auto events = load_recording_events(env_, folder_.string());
  ASSERT_FALSE(events);
  EXPECT_EQ(events.error().to_string(),
            "Failed to load events: Invalid column type Text at index: 0, name: timestamp_ns");
  auto frames = load_frame_events(env_, folder_.string());
  ASSERT_FALSE(frames);
  EXPECT_EQ(frames.error().to_string(),
            "Failed to load frame events: Invalid column type Text at index: 2, name: mouse_y");
}

}  // namespace
}  // namespace pv::recording_commands
