#include "db/sqlite.h"

#include <sqlite3.h>

#include <utility>

namespace pv::db {

std::string_view value_kind_name(ValueKind kind) {
  switch (kind) {
    case ValueKind::integer:
      return "Integer";
    case ValueKind::real:
      return "Real";
    case ValueKind::text:
      return "Text";
    case ValueKind::blob:
      return "Blob";
    case ValueKind::null:
      return "Null";
  }
  return "Null";
}

Error column_type_error(ValueKind found, int index, std::string_view name) {
  return Error("Invalid column type " + std::string(value_kind_name(found)) + " at index: " + std::to_string(index) +
               ", name: " + std::string(name));
}

namespace {

Error error_of(sqlite3* db, int rc) {
  // The connection's message is the precise one ("no such table: events"); without a connection (out of memory
  // while opening) only the code's generic text is left.
  if (db) return Error(sqlite3_errmsg(db));
  return Error(sqlite3_errstr(rc));
}

}  // namespace

Result<Connection> Connection::open(const std::filesystem::path& path, int flags) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    Error error = error_of(db, rc);
    sqlite3_close_v2(db);
    return error;
  }
  sqlite3_extended_result_codes(db, 1);
  return Connection(db);
}

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Connection::~Connection() { sqlite3_close_v2(db_); }

Status Connection::exec(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return last_error();
  return ok();
}

Error Connection::last_error() const { return error_of(db_, sqlite3_errcode(db_)); }

bool Connection::in_transaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

Result<Statement> Statement::prepare(const Connection& connection, std::string_view sql, bool persistent) {
  sqlite3_stmt* stmt = nullptr;
  unsigned flags = persistent ? SQLITE_PREPARE_PERSISTENT : 0;
  int rc = sqlite3_prepare_v3(connection.get(), sql.data(), static_cast<int>(sql.size()), flags, &stmt, nullptr);
  if (rc != SQLITE_OK) return error_of(connection.get(), rc);
  if (!stmt) return Error("empty SQL statement");
  return Statement(stmt, connection.get());
}

Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), db_(std::exchange(other.db_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    stmt_ = std::exchange(other.stmt_, nullptr);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Status Statement::check(int rc) const {
  if (rc == SQLITE_OK) return ok();
  return error_of(db_, rc);
}

Status Statement::bind_int64(int index, int64_t value) { return check(sqlite3_bind_int64(stmt_, index, value)); }
Status Statement::bind_double(int index, double value) { return check(sqlite3_bind_double(stmt_, index, value)); }
Status Statement::bind_text(int index, std::string_view value) {
  // SQLITE_TRANSIENT: SQLite copies the bytes, so the caller's buffer may go away before the step.
  return check(sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}
Status Statement::bind_static_text(int index, std::string_view value) {
  return check(sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8));
}
Status Statement::bind_null(int index) { return check(sqlite3_bind_null(stmt_, index)); }
Status Statement::bind_optional_text(int index, const std::optional<std::string>& value) {
  return value ? bind_text(index, *value) : bind_null(index);
}

Result<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return error_of(db_, rc);
}

void Statement::reset() { sqlite3_reset(stmt_); }

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

std::string_view Statement::column_name(int index) const {
  const char* name = sqlite3_column_name(stmt_, index);
  return name ? std::string_view(name) : std::string_view();
}

std::optional<int> Statement::column_index(std::string_view name) const {
  for (int i = 0, n = column_count(); i < n; ++i) {
    if (column_name(i) == name) return i;
  }
  return std::nullopt;
}

ValueKind Statement::column_kind(int index) const {
  switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER:
      return ValueKind::integer;
    case SQLITE_FLOAT:
      return ValueKind::real;
    case SQLITE_TEXT:
      return ValueKind::text;
    case SQLITE_BLOB:
      return ValueKind::blob;
    default:
      return ValueKind::null;
  }
}

int64_t Statement::column_int64(int index) const { return sqlite3_column_int64(stmt_, index); }
double Statement::column_double(int index) const { return sqlite3_column_double(stmt_, index); }

std::string_view Statement::column_text(int index) const {
  const unsigned char* text = sqlite3_column_text(stmt_, index);
  int size = sqlite3_column_bytes(stmt_, index);
  return text ? std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(size)) : std::string_view();
}

}  // namespace pv::db
