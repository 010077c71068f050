#include "db/events_db.h"

#include <sqlite3.h>

#include <string>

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

// Columns that later versions added; files written before them gain them when opened.
struct AddedColumn {
  const char* table;
  const char* column;
  const char* declaration;
};
constexpr AddedColumn frame_event_columns[] = {
    {"frame_events", "cursor_type", "TEXT NOT NULL DEFAULT 'arrow'"},
};
constexpr AddedColumn metadata_columns[] = {
    {"metadata", "capture_target_type", "TEXT"},      {"metadata", "capture_target_id", "INTEGER"},
    {"metadata", "capture_target_app_name", "TEXT"},  {"metadata", "capture_target_title", "TEXT"},
    {"metadata", "capture_target_bundle_id", "TEXT"}, {"metadata", "dropped_frame_share", "REAL"},
    {"metadata", "repeated_frame_share", "REAL"},
};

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

}  // namespace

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

  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  if (mode == OpenMode::create_if_missing) flags |= SQLITE_OPEN_CREATE;
  PV_TRY(Connection connection, Connection::open(absolute, flags));
  sqlite3_busy_timeout(connection.get(), busy_timeout_ms);
  PV_TRY_STATUS(prepare_schema(connection));
  return std::make_shared<EventsDb>(std::move(connection), std::move(absolute));
}

}  // namespace pv::db
