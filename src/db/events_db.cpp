#include "db/events_db.h"

#include <sqlite3.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace pv::db {
namespace {

// How long a statement waits for another connection's lock on the same file (a reader of a recording while the
// stop sequence checkpoints it) before it fails with "database is locked".
constexpr int busy_timeout_ms = 5000;

constexpr const char* pragmas_sql = "PRAGMA journal_mode=WAL;PRAGMA synchronous=NORMAL;";

constexpr const char* create_events_sql =
    "CREATE TABLE IF NOT EXISTS events ("
    "id INTEGER PRIMARY KEY, "
    "timestamp_ns INTEGER NOT NULL, "
    "mouse_x REAL NOT NULL, "
    "mouse_y REAL NOT NULL, "
    "event_type TEXT NOT NULL)";

constexpr const char* create_frame_events_sql =
    "CREATE TABLE IF NOT EXISTS frame_events ("
    "frame_index INTEGER PRIMARY KEY, "
    "mouse_x REAL NOT NULL, "
    "mouse_y REAL NOT NULL, "
    "cursor_type TEXT NOT NULL DEFAULT 'arrow')";

constexpr const char* create_metadata_sql =
    "CREATE TABLE IF NOT EXISTS metadata ("
    "key TEXT PRIMARY KEY, "
    "start_time_ns INTEGER NOT NULL, "
    "screen_width INTEGER NOT NULL, "
    "screen_height INTEGER NOT NULL, "
    "frame_rate INTEGER NOT NULL, "
    "scale_factor REAL NOT NULL, "
    "display_origin_x REAL NOT NULL, "
    "display_origin_y REAL NOT NULL, "
    "display_points_width REAL NOT NULL, "
    "display_points_height REAL NOT NULL, "
    "video_start_delay_ns INTEGER NOT NULL, "
    "precise_duration REAL, "
    "first_frame_pts INTEGER, "
    "capture_target_type TEXT, "
    "capture_target_id INTEGER, "
    "capture_target_app_name TEXT, "
    "capture_target_title TEXT, "
    "capture_target_bundle_id TEXT, "
    "dropped_frame_share REAL, "
    "repeated_frame_share REAL)";

constexpr const char* create_index_sql = "CREATE INDEX IF NOT EXISTS idx_timestamp ON events (timestamp_ns)";

// Columns that later versions added; files written before them gain them when a recording opens them, and a
// reader sees `read_as` in their place.
struct AddedColumn {
  const char* table;
  const char* column;
  const char* declaration;
  const char* read_as;
};
constexpr AddedColumn frame_event_columns[] = {
    {"frame_events", "cursor_type", "TEXT NOT NULL DEFAULT 'arrow'", "'arrow'"},
};
constexpr AddedColumn metadata_columns[] = {
    {"metadata", "capture_target_type", "TEXT", "NULL"},      {"metadata", "capture_target_id", "INTEGER", "NULL"},
    {"metadata", "capture_target_app_name", "TEXT", "NULL"},  {"metadata", "capture_target_title", "TEXT", "NULL"},
    {"metadata", "capture_target_bundle_id", "TEXT", "NULL"}, {"metadata", "dropped_frame_share", "REAL", "NULL"},
    {"metadata", "repeated_frame_share", "REAL", "NULL"},
};
constexpr const char* store_tables[] = {"events", "frame_events", "metadata"};

// One statement without parameters, run to its end.
Status run_single(Connection& connection, const char* sql) {
  PV_TRY(Statement statement, Statement::prepare(connection, sql));
  while (true) {
    PV_TRY(bool row, statement.step());
    if (!row) return ok();
  }
}

Status prepare_schema(Connection& connection) {
  PV_TRY_STATUS(connection.exec(pragmas_sql));
  PV_TRY_STATUS(run_single(connection, create_events_sql));
  PV_TRY_STATUS(run_single(connection, create_frame_events_sql));
  for (const auto& c : frame_event_columns) PV_TRY_STATUS(ensure_column(connection, c.table, c.column, c.declaration));
  PV_TRY_STATUS(run_single(connection, create_metadata_sql));
  for (const auto& c : metadata_columns) PV_TRY_STATUS(ensure_column(connection, c.table, c.column, c.declaration));
  PV_TRY_STATUS(run_single(connection, create_index_sql));
  return ok();
}

// The names of a table's columns in the file itself (the main schema), in order; empty for a missing table.
Result<std::vector<std::string>> main_columns(Connection& connection, std::string_view table) {
  PV_TRY(Statement info, Statement::prepare(connection, "PRAGMA main.table_info(" + std::string(table) + ")"));
  std::vector<std::string> names;
  while (true) {
    PV_TRY(bool row, info.step());
    if (!row) return names;
    if (info.column_kind(1) != ValueKind::text) return column_type_error(info.column_kind(1), 1, "name");
    names.emplace_back(info.column_text(1));
  }
}

// A reader's view of the file: every table must be there; a table of an older layout is shadowed by a
// temporary view (temporary names come first in lookups) that adds the later columns.
Status present_current_layout(Connection& connection, const std::filesystem::path& path) {
  size_t missing = 0;
  std::string first_missing;
  for (const char* table : store_tables) {
    PV_TRY(auto columns, main_columns(connection, table));
    if (columns.empty() && missing++ == 0) first_missing = table;
  }
  if (missing == std::size(store_tables)) return Error(empty_store_text(path));
  if (missing > 0)
    return Error("The event store " + path.string() + " is damaged: it has no " + first_missing + " table");

  for (const auto& group :
       {std::span<const AddedColumn>(frame_event_columns), std::span<const AddedColumn>(metadata_columns)}) {
    const std::string table = group.front().table;
    PV_TRY(auto columns, main_columns(connection, table));
    std::string select;
    for (const std::string& name : columns) select += (select.empty() ? "\"" : ", \"") + name + "\"";
    bool older = false;
    for (const AddedColumn& added : group) {
      if (std::find(columns.begin(), columns.end(), added.column) != columns.end()) continue;
      older = true;
      select += std::string(", ") + added.read_as + " AS " + added.column;
    }
    if (!older) continue;
    const std::string view = "CREATE TEMP VIEW " + table + " AS SELECT " + select + " FROM main." + table;
    PV_TRY_STATUS(run_single(connection, view.c_str()));
  }
  return ok();
}

// The SQLite URI of a file opened read-only. Without a write-ahead log beside it nobody is writing, and the
// file is opened as unchanging, so that SQLite makes no -wal and -shm files beside it either.
std::string read_only_uri(const std::filesystem::path& absolute) {
  std::string uri = "file:";
  for (unsigned char c : absolute.string()) {
    if (c == '?' || c == '#' || c == '%' || c < 0x21 || c >= 0x7f) {
      constexpr char hex[] = "0123456789ABCDEF";
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    } else {
      uri += static_cast<char>(c);
    }
  }
  std::error_code ec;
  std::filesystem::path wal = absolute;
  wal += "-wal";
  if (!std::filesystem::exists(wal, ec)) uri += "?immutable=1";
  return uri;
}

}  // namespace

std::string empty_store_text(const std::filesystem::path& path) {
  return "The event store " + path.string() + " is empty or damaged: it holds none of a recording's tables";
}

Status ensure_column(Connection& connection, std::string_view table, std::string_view column,
                     std::string_view declaration) {
  PV_TRY(Statement info, Statement::prepare(connection, "PRAGMA table_info(" + std::string(table) + ")"));
  while (true) {
    PV_TRY(bool row, info.step());
    if (!row) break;
    if (info.column_kind(1) != ValueKind::text) return column_type_error(info.column_kind(1), 1, "name");
    if (info.column_text(1) == column) return ok();
  }
  std::string alter =
      "ALTER TABLE " + std::string(table) + " ADD COLUMN " + std::string(column) + " " + std::string(declaration);
  return run_single(connection, alter.c_str());
}

Result<EventsDbHandle> open_events_db(const std::filesystem::path& path, OpenMode mode) {
  // URI names are allowed, so a relative name such as "file:x?vfs=..." would be read as a URI; an absolute path
  // never is, whatever the caller passed.
  std::error_code ec;
  std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::absolute(path, ec);
  if (ec) return Error(ec.message());

  if (mode == OpenMode::read_only) {
    // A missing file fails the open itself, before any URI is formed.
    if (!std::filesystem::exists(absolute, ec)) return Error("unable to open database file");
    PV_TRY(Connection connection,
           Connection::open(read_only_uri(absolute), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX));
    sqlite3_busy_timeout(connection.get(), busy_timeout_ms);
    PV_TRY_STATUS(present_current_layout(connection, absolute));
    return std::make_shared<EventsDb>(std::move(connection), std::move(absolute));
  }
  PV_TRY(Connection connection, Connection::open(absolute, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                                               SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX));
  sqlite3_busy_timeout(connection.get(), busy_timeout_ms);
  PV_TRY_STATUS(prepare_schema(connection));
  return std::make_shared<EventsDb>(std::move(connection), std::move(absolute));
}

}  // namespace pv::db
