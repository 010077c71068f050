#include "db/events_db.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "db/db_test_support.h"
#include "db/events_io.h"

namespace pv::db {
namespace {

using testing::exec_or_fail;
using testing::json_of;
using testing::open_raw;
using testing::query_rows;
using testing::TempDir;

// "name|type|notnull|default|pk" of every column, in table order.
std::vector<std::string> columns_of(Connection& connection, const std::string& table) {
  return query_rows(connection,
                    "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('" + table + "')");
}

TEST(EventsDbOpen, NewFileHasTheExactSchema) {
  TempDir dir;
  auto path = dir.path() / "events.db";
  auto store = open_events_db(path);
  ASSERT_TRUE(store) << store.error().to_string();

  Connection raw = open_raw(path);
  EXPECT_EQ(columns_of(raw, "events"), (std::vector<std::string>{
                                           "id|INTEGER|0|NULL|1",
                                           "timestamp_ns|INTEGER|1|NULL|0",
                                           "mouse_x|REAL|1|NULL|0",
                                           "mouse_y|REAL|1|NULL|0",
                                           "event_type|TEXT|1|NULL|0",
                                       }));
  EXPECT_EQ(columns_of(raw, "frame_events"), (std::vector<std::string>{
                                                 "frame_index|INTEGER|0|NULL|1",
                                                 "mouse_x|REAL|1|NULL|0",
                                                 "mouse_y|REAL|1|NULL|0",
                                                 "cursor_type|TEXT|1|'arrow'|0",
                                             }));
  EXPECT_EQ(columns_of(raw, "metadata"), (std::vector<std::string>{
                                             "key|TEXT|0|NULL|1",
                                             "start_time_ns|INTEGER|1|NULL|0",
                                             "screen_width|INTEGER|1|NULL|0",
                                             "screen_height|INTEGER|1|NULL|0",
                                             "frame_rate|INTEGER|1|NULL|0",
                                             "scale_factor|REAL|1|NULL|0",
                                             "display_origin_x|REAL|1|NULL|0",
                                             "display_origin_y|REAL|1|NULL|0",
                                             "display_points_width|REAL|1|NULL|0",
                                             "display_points_height|REAL|1|NULL|0",
                                             "video_start_delay_ns|INTEGER|1|NULL|0",
                                             "precise_duration|REAL|0|NULL|0",
                                             "first_frame_pts|INTEGER|0|NULL|0",
                                             "capture_target_type|TEXT|0|NULL|0",
                                             "capture_target_id|INTEGER|0|NULL|0",
                                             "capture_target_app_name|TEXT|0|NULL|0",
                                             "capture_target_title|TEXT|0|NULL|0",
                                             "capture_target_bundle_id|TEXT|0|NULL|0",
                                             "dropped_frame_share|REAL|0|NULL|0",
                                             "repeated_frame_share|REAL|0|NULL|0",
                                         }));
  EXPECT_EQ(query_rows(raw, "SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"),
            (std::vector<std::string>{"idx_timestamp|events|CREATE INDEX idx_timestamp ON events (timestamp_ns)"}));
  EXPECT_EQ(query_rows(raw, "PRAGMA journal_mode"), (std::vector<std::string>{"wal"}));
  // synchronous is per connection: read it through the store's own.
  auto synchronous =
      (*store)->with_lock([](EventsDb::Locked& locked) { return query_rows(locked.connection, "PRAGMA synchronous"); });
  EXPECT_EQ(synchronous, (std::vector<std::string>{"1"}));  // NORMAL
}

TEST(EventsDbOpen, ReopeningTheCurrentLayoutChangesNothing) {
  TempDir dir;
  auto path = dir.path() / "events.db";
  ASSERT_TRUE(open_events_db(path));
  Connection raw = open_raw(path);
  auto before = query_rows(raw, "SELECT type, name, sql FROM sqlite_master ORDER BY name");
  auto version_before = query_rows(raw, "PRAGMA schema_version");
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(open_events_db(path));
  EXPECT_EQ(query_rows(raw, "SELECT type, name, sql FROM sqlite_master ORDER BY name"), before);
  EXPECT_EQ(query_rows(raw, "PRAGMA schema_version"), version_before);
}

// Frame samples without their cursor and a session row without its capture target, as earlier versions wrote.
constexpr const char* older_layout_sql =
    "CREATE TABLE frame_events (frame_index INTEGER PRIMARY KEY, mouse_x REAL NOT NULL, "
    "mouse_y REAL NOT NULL);"
    "INSERT INTO frame_events VALUES (0, 1.5, 2.5), (1, 3, 4);"
    "CREATE TABLE metadata (key TEXT PRIMARY KEY, start_time_ns INTEGER NOT NULL, "
    "screen_width INTEGER NOT NULL, screen_height INTEGER NOT NULL, frame_rate INTEGER NOT NULL, "
    "scale_factor REAL NOT NULL, display_origin_x REAL NOT NULL, display_origin_y REAL NOT NULL, "
    "display_points_width REAL NOT NULL, display_points_height REAL NOT NULL, "
    "video_start_delay_ns INTEGER NOT NULL, precise_duration REAL, first_frame_pts INTEGER);"
    "INSERT INTO metadata VALUES ('session', 7, 1920, 1080, 60, 1.25, 0, 0, 1536, 864, 0, 12.5, NULL);";

// The rows of older_layout_sql as the readers give them, the later columns at their defaults.
void expect_older_layout_rows(EventsDb& store) {
  auto frames = read_frame_events(store);
  ASSERT_TRUE(frames) << frames.error().to_string();
  EXPECT_EQ(json_of(*frames), json_of(std::vector<records::FrameEvent>{{0, 1.5, 2.5, records::CursorType::arrow},
                                                                       {1, 3, 4, records::CursorType::arrow}}));
  auto session = read_session_metadata(store);
  ASSERT_TRUE(session) << session.error().to_string();
  EXPECT_FALSE(session->capture_target.has_value());
  EXPECT_EQ(session->start_time_ns, 7u);
  EXPECT_EQ(session->display_points_width, 1536.0);
  EXPECT_EQ(session->precise_duration, 12.5);
  EXPECT_FALSE(session->first_frame_pts.has_value());
  EXPECT_FALSE(session->dropped_frame_share.has_value()) << "counted only since the columns exist";
}

TEST(EventsDbOpen, OlderLayoutsGainTheLaterColumns) {
  TempDir dir;
  auto path = testing::crafted_store(dir, older_layout_sql);
  auto store = open_events_db(path);
  ASSERT_TRUE(store) << store.error().to_string();

  Connection raw = open_raw(path);
  auto metadata = columns_of(raw, "metadata");
  ASSERT_EQ(metadata.size(), 20u);
  EXPECT_EQ(std::vector<std::string>(metadata.end() - 7, metadata.end()), (std::vector<std::string>{
                                                                              "capture_target_type|TEXT|0|NULL|0",
                                                                              "capture_target_id|INTEGER|0|NULL|0",
                                                                              "capture_target_app_name|TEXT|0|NULL|0",
                                                                              "capture_target_title|TEXT|0|NULL|0",
                                                                              "capture_target_bundle_id|TEXT|0|NULL|0",
                                                                              "dropped_frame_share|REAL|0|NULL|0",
                                                                              "repeated_frame_share|REAL|0|NULL|0",
                                                                          }));
  EXPECT_EQ(columns_of(raw, "frame_events").back(), "cursor_type|TEXT|1|'arrow'|0");
  EXPECT_EQ(query_rows(raw, "SELECT name FROM sqlite_master WHERE name IN ('events', 'idx_timestamp') ORDER BY name"),
            (std::vector<std::string>{"events", "idx_timestamp"}));

  expect_older_layout_rows(**store);
}

std::string bytes_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(EventsDbOpen, ReadersSeeAnOlderLayoutWithoutChangingTheFile) {
  TempDir dir;
  auto path = testing::crafted_store(dir, older_layout_sql);
  {
    Connection raw = open_raw(path);
    exec_or_fail(raw,
                 "CREATE TABLE events (id INTEGER PRIMARY KEY, timestamp_ns INTEGER NOT NULL, "
                 "mouse_x REAL NOT NULL, mouse_y REAL NOT NULL, event_type TEXT NOT NULL)");
  }
  const std::string before = bytes_of(path);
  auto store = open_events_db(path, OpenMode::read_only);
  ASSERT_TRUE(store) << store.error().to_string();
  expect_older_layout_rows(**store);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"events.db"});
  store->reset();
  EXPECT_EQ(bytes_of(path), before);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"events.db"});
}

TEST(EventsDbOpen, ReadersRefuseAnEmptyOrPartialStoreAndWriteNothing) {
  TempDir dir;
  auto path = dir.path() / "events.db";
  std::ofstream(path).flush();
  auto empty = open_events_db(path, OpenMode::read_only);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().to_string(), empty_store_text(path));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"events.db"});

  std::filesystem::remove(path);
  testing::crafted_store(dir, older_layout_sql);  // no events table
  const std::string before = bytes_of(path);
  auto partial = open_events_db(path, OpenMode::read_only);
  ASSERT_FALSE(partial);
  EXPECT_EQ(partial.error().to_string(), "The event store " + path.string() + " is damaged: it has no events table");
  EXPECT_EQ(bytes_of(path), before);
}

TEST(EventsDbOpen, FailuresAreTheStoresOwnAndCreateNothing) {
  TempDir dir;
  auto missing_folder = dir.path() / "no-such-folder";
  auto in_missing = open_events_db(missing_folder / "events.db");
  ASSERT_FALSE(in_missing);
  EXPECT_EQ(in_missing.error().to_string(), "unable to open database file");
  EXPECT_FALSE(std::filesystem::exists(missing_folder));

  auto absent = dir.path() / "events.db";
  auto read_only = open_events_db(absent, OpenMode::read_only);
  ASSERT_FALSE(read_only);
  EXPECT_EQ(read_only.error().to_string(), "unable to open database file");
  EXPECT_FALSE(std::filesystem::exists(absent));

  auto garbage = dir.path() / "garbage.db";
  std::ofstream(garbage) << std::string(4096, 'x');
  auto not_a_db = open_events_db(garbage);
  ASSERT_FALSE(not_a_db);
  EXPECT_EQ(not_a_db.error().to_string(), "file is not a database");
}

TEST(EventsDbOpen, ARelativeNameIsNeverReadAsAUri) {
  TempDir dir;
  std::error_code ec;
  auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  // As a URI this would name an in-memory database and leave no file behind.
  auto store = open_events_db("file:memory-trick?mode=memory");
  std::filesystem::current_path(previous, ec);
  ASSERT_TRUE(store) << store.error().to_string();
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "file:memory-trick?mode=memory"));
}

}  // namespace
}  // namespace pv::db
