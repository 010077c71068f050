#include "db/events_io.h"

#include <sqlite3.h>

#include <string>

#include "db/event_text.h"
#include "os/fs/fs.h"

namespace pv::db {
namespace {

constexpr const char* write_session_sql =
    "INSERT OR REPLACE INTO metadata (key, start_time_ns, screen_width, screen_height, frame_rate, scale_factor, "
    "display_origin_x, display_origin_y, display_points_width, display_points_height, video_start_delay_ns, "
    "precise_duration, first_frame_pts, capture_target_type, capture_target_id, capture_target_app_name, "
    "capture_target_title, capture_target_bundle_id, dropped_frame_share, repeated_frame_share) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20)";
constexpr const char* read_session_sql = "SELECT * FROM metadata WHERE key = 'session'";
constexpr const char* read_events_sql =
    "SELECT timestamp_ns, mouse_x, mouse_y, event_type FROM events ORDER BY timestamp_ns ASC";
constexpr const char* read_frames_sql =
    "SELECT frame_index, mouse_x, mouse_y, cursor_type FROM frame_events ORDER BY frame_index ASC";
constexpr const char* insert_event_sql =
    "INSERT INTO events (timestamp_ns, mouse_x, mouse_y, event_type) VALUES (?1, ?2, ?3, ?4)";
constexpr const char* insert_frame_sql =
    "INSERT OR REPLACE INTO frame_events (frame_index, mouse_x, mouse_y, cursor_type) VALUES (?1, ?2, ?3, ?4)";

constexpr const char* session_key = "session";

// Unsigned fields are stored as SQLite's signed 64-bit integers holding the same bits.
int64_t as_stored(uint64_t value) { return static_cast<int64_t>(value); }

bool is_valid_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    auto byte = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    uint32_t min = 0;
    if (byte < 0x80) {
      ++i;
      continue;
    } else if ((byte & 0xE0) == 0xC0) {
      extra = 1, min = 0x80;
    } else if ((byte & 0xF0) == 0xE0) {
      extra = 2, min = 0x800;
    } else if ((byte & 0xF8) == 0xF0) {
      extra = 3, min = 0x10000;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;
    uint32_t code = byte & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// Column readers for one row; each names the column in its error.
class RowReader {
public:
  explicit RowReader(const Statement& row) : row_(row) {}

  Result<int> index_of(std::string_view name) const {
    auto index = row_.column_index(name);
    if (!index) return Error("Invalid column name: " + std::string(name));
    return *index;
  }

  Result<int64_t> integer(int index) const {
    if (row_.column_kind(index) != ValueKind::integer) return type_error(index);
    return row_.column_int64(index);
  }
  Result<double> real(int index) const {
    ValueKind kind = row_.column_kind(index);
    if (kind != ValueKind::integer && kind != ValueKind::real) return type_error(index);
    return row_.column_double(index);
  }
  Result<std::optional<double>> optional_real(int index) const {
    if (row_.column_kind(index) == ValueKind::null) return std::optional<double>();
    PV_TRY(double value, real(index));
    return std::optional<double>(value);
  }
  Result<std::optional<int64_t>> optional_integer(int index) const {
    if (row_.column_kind(index) == ValueKind::null) return std::optional<int64_t>();
    PV_TRY(int64_t value, integer(index));
    return std::optional<int64_t>(value);
  }
  // Text bytes as stored, valid until the next step.
  Result<std::string_view> text(int index) const {
    if (row_.column_kind(index) != ValueKind::text) return type_error(index);
    return row_.column_text(index);
  }
  Result<std::optional<std::string_view>> optional_text(int index) const {
    if (row_.column_kind(index) == ValueKind::null) return std::optional<std::string_view>();
    PV_TRY(std::string_view value, text(index));
    return std::optional<std::string_view>(value);
  }
  // A text that must be valid UTF-8 (it reaches the front end as JSON).
  Result<std::optional<std::string>> optional_utf8(int index) const {
    ValueKind kind = row_.column_kind(index);
    if (kind == ValueKind::null) return std::optional<std::string>();
    if (kind != ValueKind::text) return type_error(index);
    std::string_view text = row_.column_text(index);
    if (!is_valid_utf8(text)) {
      return Error("Conversion error from type Text at index: " + std::to_string(index) +
                   ", name: " + std::string(row_.column_name(index)) + ", invalid utf-8");
    }
    return std::optional<std::string>(std::string(text));
  }

  Result<int64_t> integer(std::string_view name) const {
    PV_TRY(int index, index_of(name));
    return integer(index);
  }
  Result<double> real(std::string_view name) const {
    PV_TRY(int index, index_of(name));
    return real(index);
  }

  Error type_error(int index) const {
    return column_type_error(row_.column_kind(index), index, row_.column_name(index));
  }

private:
  const Statement& row_;
};

Status bind_session_row(Statement& s, const records::RecordingMetadata& m) {
  PV_TRY_STATUS(s.bind_text(1, session_key));
  PV_TRY_STATUS(s.bind_int64(2, as_stored(m.start_time_ns)));
  PV_TRY_STATUS(s.bind_int64(3, m.screen_width));
  PV_TRY_STATUS(s.bind_int64(4, m.screen_height));
  PV_TRY_STATUS(s.bind_int64(5, m.frame_rate));
  PV_TRY_STATUS(s.bind_double(6, m.scale_factor));
  PV_TRY_STATUS(s.bind_double(7, m.display_origin_x));
  PV_TRY_STATUS(s.bind_double(8, m.display_origin_y));
  PV_TRY_STATUS(s.bind_double(9, m.display_points_width));
  PV_TRY_STATUS(s.bind_double(10, m.display_points_height));
  PV_TRY_STATUS(s.bind_int64(11, as_stored(m.video_start_delay_ns)));
  PV_TRY_STATUS(m.precise_duration ? s.bind_double(12, *m.precise_duration) : s.bind_null(12));
  PV_TRY_STATUS(m.first_frame_pts ? s.bind_int64(13, as_stored(*m.first_frame_pts)) : s.bind_null(13));
  if (const auto& target = m.capture_target) {
    PV_TRY_STATUS(s.bind_text(14, target->type_));
    PV_TRY_STATUS(s.bind_int64(15, target->id));
    PV_TRY_STATUS(s.bind_optional_text(16, target->app_name));
    PV_TRY_STATUS(s.bind_optional_text(17, target->title));
    PV_TRY_STATUS(s.bind_optional_text(18, target->bundle_id));
  } else {
    for (int i = 14; i <= 18; ++i) PV_TRY_STATUS(s.bind_null(i));
  }
  PV_TRY_STATUS(m.dropped_frame_share ? s.bind_double(19, *m.dropped_frame_share) : s.bind_null(19));
  PV_TRY_STATUS(m.repeated_frame_share ? s.bind_double(20, *m.repeated_frame_share) : s.bind_null(20));
  return ok();
}

Status checkpoint_locked(EventsDb::Locked& locked, const std::filesystem::path& path) {
  int rc = sqlite3_wal_checkpoint_v2(locked.connection.get(), nullptr, SQLITE_CHECKPOINT_FULL, nullptr, nullptr);
  if (rc != SQLITE_OK) return locked.connection.last_error();
  // The file's own entry in its folder came into being at session start; make sure the folder knows it too.
  if (path.has_parent_path()) PV_TRY_STATUS(os::sync_dir(path.parent_path()));
  return ok();
}

Result<records::RecordingMetadata> read_session_row(const Statement& row) {
  RowReader r(row);
  records::RecordingMetadata m;
  PV_TRY(int64_t start_time_ns, r.integer("start_time_ns"));
  PV_TRY(int64_t screen_width, r.integer("screen_width"));
  PV_TRY(int64_t screen_height, r.integer("screen_height"));
  PV_TRY(int64_t frame_rate, r.integer("frame_rate"));
  PV_TRY(m.capture_target, read_capture_target_columns(row));
  PV_TRY(m.scale_factor, r.real("scale_factor"));
  PV_TRY(m.display_origin_x, r.real("display_origin_x"));
  PV_TRY(m.display_origin_y, r.real("display_origin_y"));
  PV_TRY(m.display_points_width, r.real("display_points_width"));
  PV_TRY(m.display_points_height, r.real("display_points_height"));
  PV_TRY(int64_t video_start_delay_ns, r.integer("video_start_delay_ns"));
  PV_TRY(int duration_index, r.index_of("precise_duration"));
  PV_TRY(m.precise_duration, r.optional_real(duration_index));
  PV_TRY(int pts_index, r.index_of("first_frame_pts"));
  PV_TRY(std::optional<int64_t> first_frame_pts, r.optional_integer(pts_index));
  PV_TRY(int dropped_index, r.index_of("dropped_frame_share"));
  PV_TRY(m.dropped_frame_share, r.optional_real(dropped_index));
  PV_TRY(int repeated_index, r.index_of("repeated_frame_share"));
  PV_TRY(m.repeated_frame_share, r.optional_real(repeated_index));
  // Stored integers come back into their fields without a range check: 32-bit fields keep the low 32 bits.
  m.start_time_ns = static_cast<uint64_t>(start_time_ns);
  m.screen_width = static_cast<uint32_t>(screen_width);
  m.screen_height = static_cast<uint32_t>(screen_height);
  m.frame_rate = static_cast<uint32_t>(frame_rate);
  m.video_start_delay_ns = static_cast<uint64_t>(video_start_delay_ns);
  if (first_frame_pts) m.first_frame_pts = static_cast<uint64_t>(*first_frame_pts);
  return m;
}

// A statement kept with the connection, prepared the first time it is needed.
Result<Statement*> cached_statement(const Connection& connection, std::optional<Statement>& cached, const char* sql) {
  if (!cached) {
    PV_TRY(Statement prepared, Statement::prepare(connection, sql, /*persistent=*/true));
    cached = std::move(prepared);
  }
  return &*cached;
}

// Runs a kept statement without parameters once.
Status run_cached(const Connection& connection, std::optional<Statement>& cached, const char* sql) {
  PV_TRY(Statement * statement, cached_statement(connection, cached, sql));
  Result<bool> stepped = statement->step();
  statement->reset();
  if (!stepped) return std::move(stepped).error();
  return ok();
}

// Runs a kept statement once per item; resets it whatever happens, so a failed batch leaves it reusable.
template <class T, class Bind>
Status insert_each(const Connection& connection, std::optional<Statement>& cached, const char* sql,
                   std::span<const T> items, Bind bind) {
  if (items.empty()) return ok();
  PV_TRY(Statement * prepared, cached_statement(connection, cached, sql));
  Statement& statement = *prepared;
  for (const T& item : items) {
    Status bound = bind(statement, item);
    Result<bool> stepped = bound ? statement.step() : Result<bool>(bound.error());
    statement.reset();
    if (!stepped) return std::move(stepped).error();
  }
  return ok();
}

// Every row of a query, each read by read_row; the first bad row fails the whole read.
template <class T, class ReadRow>
Result<std::vector<T>> read_all(EventsDb& store, const char* sql, ReadRow read_row) {
  return store.with_lock([&](EventsDb::Locked& locked) -> Result<std::vector<T>> {
    PV_TRY(Statement statement, Statement::prepare(locked.connection, sql));
    RowReader reader(statement);
    std::vector<T> rows;
    while (true) {
      PV_TRY(bool row, statement.step());
      if (!row) return rows;
      PV_TRY_STATUS(read_row(reader, rows.emplace_back()));
    }
  });
}

Status bind_event(Statement& s, const records::InputEvent& event) {
  PV_TRY_STATUS(s.bind_int64(1, as_stored(event.timestamp_ns)));
  PV_TRY_STATUS(s.bind_double(2, event.mouse_x));
  PV_TRY_STATUS(s.bind_double(3, event.mouse_y));
  return s.bind_text(4, event_type_text(event.event_type));
}

Status bind_frame(Statement& s, const records::FrameEvent& frame) {
  PV_TRY_STATUS(s.bind_int64(1, as_stored(frame.frame_index)));
  PV_TRY_STATUS(s.bind_double(2, frame.mouse_x));
  PV_TRY_STATUS(s.bind_double(3, frame.mouse_y));
  return s.bind_static_text(4, cursor_type_text(frame.cursor_type));  // a literal
}

}  // namespace

Status write_session_metadata(EventsDb& store, const records::RecordingMetadata& metadata) {
  return store.with_lock([&](EventsDb::Locked& locked) -> Status {
    PV_TRY(Statement statement, Statement::prepare(locked.connection, write_session_sql));
    PV_TRY_STATUS(bind_session_row(statement, metadata));
    PV_TRY_STATUS(statement.step());
    return checkpoint_locked(locked, store.path());
  });
}

Status checkpoint_events_db(EventsDb& store) {
  return store.with_lock([&](EventsDb::Locked& locked) { return checkpoint_locked(locked, store.path()); });
}

Result<records::RecordingMetadata> read_session_metadata(EventsDb& store) {
  return store.with_lock([&](EventsDb::Locked& locked) -> Result<records::RecordingMetadata> {
    PV_TRY(Statement statement, Statement::prepare(locked.connection, read_session_sql));
    PV_TRY(bool row, statement.step());
    if (!row) return Error(std::string(no_rows_text));
    return read_session_row(statement);
  });
}

Result<std::optional<records::RecordingMetadata>> find_session_metadata(EventsDb& store) {
  return store.with_lock([&](EventsDb::Locked& locked) -> Result<std::optional<records::RecordingMetadata>> {
    PV_TRY(Statement statement, Statement::prepare(locked.connection, read_session_sql));
    PV_TRY(bool row, statement.step());
    if (!row) return std::optional<records::RecordingMetadata>();
    PV_TRY(records::RecordingMetadata metadata, read_session_row(statement));
    return std::optional<records::RecordingMetadata>(std::move(metadata));
  });
}

Result<std::optional<records::CaptureTargetInfo>> read_capture_target_columns(const Statement& row) {
  RowReader r(row);
  PV_TRY(int type_index, r.index_of("capture_target_type"));
  PV_TRY(std::optional<std::string> type, r.optional_utf8(type_index));
  if (!type) return std::optional<records::CaptureTargetInfo>();
  records::CaptureTargetInfo target;
  target.type_ = std::move(*type);
  PV_TRY(int id_index, r.index_of("capture_target_id"));
  PV_TRY(std::optional<int64_t> id, r.optional_integer(id_index));
  target.id = static_cast<uint32_t>(id.value_or(0));
  PV_TRY(int app_index, r.index_of("capture_target_app_name"));
  PV_TRY(target.app_name, r.optional_utf8(app_index));
  PV_TRY(int title_index, r.index_of("capture_target_title"));
  PV_TRY(target.title, r.optional_utf8(title_index));
  PV_TRY(int bundle_index, r.index_of("capture_target_bundle_id"));
  PV_TRY(target.bundle_id, r.optional_utf8(bundle_index));
  return std::optional<records::CaptureTargetInfo>(std::move(target));
}

Result<std::vector<records::InputEvent>> read_events(EventsDb& store) {
  return read_all<records::InputEvent>(store, read_events_sql,
                                       [](const RowReader& r, records::InputEvent& event) -> Status {
                                         PV_TRY(int64_t timestamp_ns, r.integer(0));
                                         event.timestamp_ns = static_cast<uint64_t>(timestamp_ns);
                                         PV_TRY(event.mouse_x, r.real(1));
                                         PV_TRY(event.mouse_y, r.real(2));
                                         PV_TRY(std::string_view kind, r.text(3));
                                         event.event_type = parse_event_type(kind);
                                         return ok();
                                       });
}

Result<std::vector<records::FrameEvent>> read_frame_events(EventsDb& store) {
  return read_all<records::FrameEvent>(
      store, read_frames_sql, [](const RowReader& r, records::FrameEvent& frame) -> Status {
        PV_TRY(int64_t frame_index, r.integer(0));
        frame.frame_index = static_cast<uint64_t>(frame_index);
        PV_TRY(frame.mouse_x, r.real(1));
        PV_TRY(frame.mouse_y, r.real(2));
        PV_TRY(std::optional<std::string_view> cursor, r.optional_text(3));
        frame.cursor_type = cursor ? parse_cursor_type(*cursor) : records::CursorType::arrow;
        return ok();
      });
}

Status insert_event_batch(EventsDb& store, std::span<const records::InputEvent> events,
                          std::span<const records::FrameEvent> frames) {
  return store.with_lock([&](EventsDb::Locked& locked) -> Status {
    Connection& connection = locked.connection;
    PV_TRY_STATUS(run_cached(connection, locked.begin, "BEGIN DEFERRED"));
    Status written = insert_each(connection, locked.insert_event, insert_event_sql, events, bind_event);
    if (written) written = insert_each(connection, locked.insert_frame, insert_frame_sql, frames, bind_frame);
    if (written) written = run_cached(connection, locked.commit, "COMMIT");
    if (!written && connection.in_transaction()) (void)connection.exec("ROLLBACK");
    return written;
  });
}

}  // namespace pv::db
