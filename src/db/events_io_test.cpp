#include "db/events_io.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "db/db_test_support.h"

namespace pv::db {
namespace {

using records::CaptureTargetInfo;
using records::CursorType;
using records::FrameEvent;
using records::InputEvent;
using records::InputEventType;
using records::RecordingMetadata;
using testing::exec_or_fail;
using testing::json_of;
using testing::open_raw;
using testing::query_rows;
using testing::TempDir;

class EventsIo : public ::testing::Test {
protected:
  void SetUp() override {
    auto opened = open_events_db(path_);
    ASSERT_TRUE(opened) << opened.error().to_string();
    store_ = *opened;
  }

  RecordingMetadata sample_metadata() const {
    RecordingMetadata m;
    m.start_time_ns = 0xFFFF'FFFF'FFFF'FF00ull;  // above the signed range: stored as the same bits
    m.screen_width = 2560;
    m.screen_height = 1440;
    m.frame_rate = 60;
    m.capture_target = CaptureTargetInfo{"window", 4000000001u, "Files", "Home — ünïcode", std::nullopt};
    m.scale_factor = 1.5;
    m.display_origin_x = -1920;
    m.display_origin_y = 0;
    m.display_points_width = 1706.6666666666667;
    m.display_points_height = 960;
    m.video_start_delay_ns = 0;
    m.precise_duration = 8.125;
    m.first_frame_pts = 1234567890123ull;
    m.dropped_frame_share = 0.125;
    m.repeated_frame_share = 0.5;
    return m;
  }

  TempDir dir_;
  std::filesystem::path path_ = dir_.path() / "events.db";
  EventsDbHandle store_;
};

TEST_F(EventsIo, SessionRowRoundTripsAndIsReplacedAsAWhole) {
  auto missing = read_session_metadata(*store_);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_string(), "Query returned no rows");

  RecordingMetadata first = sample_metadata();
  ASSERT_TRUE(write_session_metadata(*store_, first));
  auto read = read_session_metadata(*store_);
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ(json_of(*read), json_of(first));

  RecordingMetadata second = first;
  second.capture_target.reset();
  second.precise_duration.reset();
  second.first_frame_pts.reset();
  second.dropped_frame_share.reset();
  second.frame_rate = 30;
  ASSERT_TRUE(write_session_metadata(*store_, second));
  read = read_session_metadata(*store_);
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ(json_of(*read), json_of(second));

  Connection raw = open_raw(path_);
  EXPECT_EQ(query_rows(raw, "SELECT key, frame_rate, capture_target_type, capture_target_app_name FROM metadata"),
            (std::vector<std::string>{"session|30|NULL|NULL"}));
}

TEST_F(EventsIo, SessionRowIsInTheDatabaseFileItselfOnceWritten) {
  // Copying the main file alone leaves the write-ahead log behind: only a checkpoint puts the row there.
  ASSERT_TRUE(write_session_metadata(*store_, sample_metadata()));
  auto copy = dir_.path() / "copy.db";
  std::filesystem::copy_file(path_, copy);
  Connection raw = open_raw(copy);
  EXPECT_EQ(query_rows(raw, "SELECT key, screen_width FROM metadata"), (std::vector<std::string>{"session|2560"}));
}

TEST_F(EventsIo, CaptureTargetColumnsFollowTheirType) {
  Connection raw = open_raw(path_);
  const char* insert_row =
      "INSERT OR REPLACE INTO metadata VALUES ('session', 1, 2, 3, 4, 1, 0, 0, 2, 3, 0, NULL, NULL, %s, NULL, NULL)";
  struct Case {
    const char* target_columns;
    std::optional<CaptureTargetInfo> expected;
  };
  const Case cases[] = {
      {"NULL, 7, 'app', 'title', 'bundle'", std::nullopt},
      {"'display', NULL, NULL, NULL, NULL", CaptureTargetInfo{"display", 0, {}, {}, {}}},
      {"'area', 4294967298, NULL, '10, 20 300x200', NULL", CaptureTargetInfo{"area", 2, {}, "10, 20 300x200", {}}},
  };
  for (const auto& c : cases) {
    char sql[512];
    std::snprintf(sql, sizeof sql, insert_row, c.target_columns);
    exec_or_fail(raw, sql);
    auto read = read_session_metadata(*store_);
    ASSERT_TRUE(read) << c.target_columns << ": " << read.error().to_string();
    EXPECT_EQ(json_of(read->capture_target), json_of(c.expected)) << c.target_columns;
  }
}

TEST_F(EventsIo, ValuesOfTheWrongKindNameTheColumn) {
  Connection raw = open_raw(path_);
  struct Case {
    const char* values;
    const char* error;
  };
  const Case cases[] = {
      {"'session', 1.5, 2, 3, 4, 1, 0, 0, 2, 3, 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL",
       "Invalid column type Real at index: 1, name: start_time_ns"},
      {"'session', 1, 2, 3, 4, 'big', 0, 0, 2, 3, 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL",
       "Invalid column type Text at index: 5, name: scale_factor"},
      {"'session', 1, 2, 3, 4, 1, 0, 0, 2, 3, 0, 'long', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL",
       "Invalid column type Text at index: 11, name: precise_duration"},
      {"'session', 1, 2, 3, 4, 1, 0, 0, 2, 3, 0, NULL, 2.5, NULL, NULL, NULL, NULL, NULL, NULL, NULL",
       "Invalid column type Real at index: 12, name: first_frame_pts"},
      {"'session', 1, 2, 3, 4, 1, 0, 0, 2, 3, 0, NULL, NULL, 'window', 'x', NULL, NULL, NULL, NULL, NULL",
       "Invalid column type Text at index: 14, name: capture_target_id"},
      {"'session', 1, 2, 3, 4, 1, 0, 0, 2, 3, 0, NULL, NULL, 'window', 1, X'FF', NULL, NULL, NULL, NULL",
       "Invalid column type Blob at index: 15, name: capture_target_app_name"},
      {"'session', 1, 2, 3, 4, 1, 0, 0, 2, 3, 0, NULL, NULL, 'window', 1, CAST(X'C328' AS TEXT), NULL, NULL, "
       "NULL, NULL",
       "Conversion error from type Text at index: 15, name: capture_target_app_name, invalid utf-8"},
      {"'session', 1, 2, 3, 4, 1, 0, 0, 2, 3, 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 'few', NULL",
       "Invalid column type Text at index: 18, name: dropped_frame_share"},
  };
  for (const auto& c : cases) {
    exec_or_fail(raw, ("INSERT OR REPLACE INTO metadata VALUES (" + std::string(c.values) + ")").c_str());
    auto read = read_session_metadata(*store_);
    ASSERT_FALSE(read) << c.values;
    EXPECT_EQ(read.error().to_string(), c.error);
  }

  exec_or_fail(raw,
               "INSERT INTO events (timestamp_ns, mouse_x, mouse_y, event_type) VALUES (1, 'abc', 0, 'LeftClick')");
  auto events = read_events(*store_);
  ASSERT_FALSE(events);
  EXPECT_EQ(events.error().to_string(), "Invalid column type Text at index: 1, name: mouse_x");

  exec_or_fail(raw, "INSERT INTO frame_events VALUES (3, 1, 2, X'00')");
  auto frames = read_frame_events(*store_);
  ASSERT_FALSE(frames);
  EXPECT_EQ(frames.error().to_string(), "Invalid column type Blob at index: 3, name: cursor_type");
}

TEST_F(EventsIo, ReadsComeInTimeAndFrameOrder) {
  std::vector<InputEvent> events = {
      {300, 1, 1, records::LeftClick{}},
      {100, 2.5, 3.5, records::KeyDown{4}},
      {200, 0, 0, records::Scroll{1.5, -2}},
      {100, 9, 9, records::KeyUp{4}},
  };
  std::vector<FrameEvent> frames = {
      {2, 20, 20, CursorType::ibeam},
      {0, 0, 0, CursorType::arrow},
      {1, 10, 10, CursorType::hand},
      {1, 11, 11, CursorType::arrow},  // the later sample of a frame replaces the earlier one
  };
  ASSERT_TRUE(insert_event_batch(*store_, events, frames));

  auto read = read_events(*store_);
  ASSERT_TRUE(read) << read.error().to_string();
  ASSERT_EQ(read->size(), 4u);
  EXPECT_EQ((*read)[0].timestamp_ns, 100u);
  EXPECT_EQ((*read)[1].timestamp_ns, 100u);
  EXPECT_EQ(json_of((*read)[2]), json_of(events[2]));
  EXPECT_EQ(json_of((*read)[3]), json_of(events[0]));

  auto read_frames = read_frame_events(*store_);
  ASSERT_TRUE(read_frames) << read_frames.error().to_string();
  EXPECT_EQ(json_of(*read_frames), json_of(std::vector<FrameEvent>{frames[1], frames[3], frames[0]}));
}

TEST_F(EventsIo, AFailingInsertLeavesNothingOfItsBatch) {
  Connection raw = open_raw(path_);
  exec_or_fail(raw,
               "CREATE TRIGGER refuse_two BEFORE INSERT ON events WHEN NEW.timestamp_ns = 2 "
               "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
  std::vector<InputEvent> events = {{1, 0, 0, {}}, {2, 0, 0, {}}};
  std::vector<FrameEvent> frames = {{0, 1, 1, CursorType::hand}};
  auto failed = insert_event_batch(*store_, events, frames);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().to_string(), "refused by test");
  EXPECT_EQ(query_rows(raw, "SELECT count(*) FROM events"), (std::vector<std::string>{"0"}));
  EXPECT_EQ(query_rows(raw, "SELECT count(*) FROM frame_events"), (std::vector<std::string>{"0"}));

  // The store stays usable: the next batch is written whole.
  std::vector<InputEvent> next = {{1, 0, 0, {}}, {3, 0, 0, {}}};
  ASSERT_TRUE(insert_event_batch(*store_, next, frames));
  EXPECT_EQ(query_rows(raw, "SELECT timestamp_ns FROM events ORDER BY id"), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(query_rows(raw, "SELECT count(*) FROM frame_events"), (std::vector<std::string>{"1"}));

  ASSERT_TRUE(insert_event_batch(*store_, {}, {}));
}

TEST(EventsIoLegacy, NullAndUnknownCursorTextsReadAsArrow) {
  TempDir dir;
  // A layout whose cursor column allows NULL, as a hand-made or damaged file might have.
  auto path =
      testing::crafted_store(dir,
                             "CREATE TABLE frame_events (frame_index INTEGER PRIMARY KEY, mouse_x REAL NOT NULL, "
                             "mouse_y REAL NOT NULL, cursor_type TEXT);"
                             "INSERT INTO frame_events VALUES (0, 1, 2, NULL), (1, 1, 2, 'HAND'), (2, 1, 2, 'hand');");
  auto store = open_events_db(path);
  ASSERT_TRUE(store) << store.error().to_string();
  auto frames = read_frame_events(**store);
  ASSERT_TRUE(frames) << frames.error().to_string();
  ASSERT_EQ(frames->size(), 3u);
  EXPECT_EQ((*frames)[0].cursor_type, CursorType::arrow);
  EXPECT_EQ((*frames)[1].cursor_type, CursorType::arrow);
  EXPECT_EQ((*frames)[2].cursor_type, CursorType::hand);
}

}  // namespace
}  // namespace pv::db
