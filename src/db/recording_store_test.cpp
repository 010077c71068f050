#include "db/recording_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "db/db_test_support.h"
#include "db/events_io.h"

namespace pv::db {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr StoreReadTexts plain_texts{.open = "O", .session = "S", .events = "E"};
constexpr StoreReadTexts coded_texts{
    .open = "O", .session = "S", .events = "E", .missing_code = "gone", .damaged_code = "broken"};

// A finished recording's store: the session row, two input events and two frame samples.
void write_recording(const fs::path& folder) {
  auto store = open_events_db(folder / "events.db");
  ASSERT_TRUE(store) << store.error().to_string();
  records::RecordingMetadata metadata;
  metadata.start_time_ns = 7;
  metadata.screen_width = 1280;
  metadata.screen_height = 720;
  metadata.frame_rate = 30;
  metadata.precise_duration = 2.5;
  const std::vector<records::InputEvent> events = {{100, 1, 2, records::LeftClick{}}, {200, 3, 4, records::KeyDown{9}}};
  const std::vector<records::FrameEvent> frames = {{0, 1, 2, records::CursorType::arrow},
                                                   {1, 3, 4, records::CursorType::hand}};
  ASSERT_TRUE(insert_event_batch(**store, events, frames));
  ASSERT_TRUE(write_session_metadata(**store, metadata));
}

void exec(const fs::path& folder, const char* sql) {
  Connection raw = testing::open_raw(folder / "events.db");
  testing::exec_or_fail(raw, sql);
}

TEST(RecordingStore, EachStepFailsInTheReadersWordsWithItsCode) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string text;  // "<folder>" stands for the store's path
    const char* code;
  };
  const Case cases[] = {
      {"no store", [](const fs::path&) {}, "Events database not found at <folder>", "gone"},
      {"not a database",
       [](const fs::path& f) { std::ofstream(f / "events.db") << "not a database, just text long enough to be read"; },
       "O: file is not a database", "broken"},
      {"no session row",
       [](const fs::path& f) {
         auto store = open_events_db(f / "events.db");
         ASSERT_TRUE(store);
       },
       "S: Query returned no rows", "broken"},
      {"an unreadable input event",
       [](const fs::path& f) {
         write_recording(f);
         exec(f, "INSERT INTO events (timestamp_ns, mouse_x, mouse_y, event_type) VALUES (1, 'abc', 0, 'LeftClick')");
       },
       "E: Invalid column type Text at index: 1, name: mouse_x", "broken"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.make(dir.path());
    std::string want = c.text;
    if (auto at = want.find("<folder>"); at != std::string::npos) {
      want.replace(at, 8, (dir.path() / "events.db").string());
    }
    auto plain = read_recording_folder(dir.path(), plain_texts);
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error().to_string(), want);
    EXPECT_EQ(plain.error().code(), "");
    auto coded = read_recording_folder(dir.path(), coded_texts);
    ASSERT_FALSE(coded);
    EXPECT_EQ(coded.error().to_string(), want);
    EXPECT_EQ(coded.error().code(), c.code);
  }
}

TEST(RecordingStore, AFolderWithoutAStoreGainsNone) {
  TempDir dir;
  ASSERT_FALSE(open_recording_store(dir.path(), plain_texts));
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(RecordingStore, ReadsTheSessionWithItsEventsAndFrames) {
  TempDir dir;
  write_recording(dir.path());
  auto read = read_recording_folder(dir.path(), plain_texts);
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ(read->screen_width, 1280u);
  EXPECT_EQ(read->precise_duration, 2.5);
  ASSERT_EQ(read->events.size(), 2u);
  EXPECT_EQ(read->events[1], (records::InputEvent{200, 3, 4, records::KeyDown{9}}));
  ASSERT_EQ(read->frame_events.size(), 2u);
  EXPECT_EQ(read->frame_events[1].cursor_type, records::CursorType::hand);
}

TEST(RecordingStore, UnreadableFrameSamplesLeaveTheListEmpty) {
  TempDir dir;
  write_recording(dir.path());
  exec(dir.path(), "INSERT INTO frame_events VALUES (3, 1, 2, X'00')");
  auto read = read_recording_folder(dir.path(), plain_texts);
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ(read->events.size(), 2u);
  EXPECT_TRUE(read->frame_events.empty());
}

}  // namespace
}  // namespace pv::db
