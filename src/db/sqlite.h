#pragma once
// A thin layer over the SQLite C API: one owner for a connection, one for a prepared statement, and the error
// texts of the store. Every value reaches SQL through a bound parameter; the only SQL texts are fixed ones.
//
// Neither type locks anything: a Connection and its Statements belong to one thread at a time (the events store
// handle puts them behind its mutex).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace pv::db {

// The store's error for a query that found no row; the front end retries while it sees "no rows".
inline constexpr std::string_view no_rows_text = "Query returned no rows";

// How a column value is stored, as SQLite reports it.
enum class ValueKind { integer, real, text, blob, null };

// "Integer", "Real", "Text", "Blob", "Null": the words of the type-error text.
std::string_view value_kind_name(ValueKind kind);

// "Invalid column type Real at index: 1, name: start_time_ns".
Error column_type_error(ValueKind found, int index, std::string_view name);

class Connection {
public:
  // Opens with the given SQLite open flags. On failure nothing stays open and the error is SQLite's text.
  static Result<Connection> open(const std::filesystem::path& path, int flags);

  Connection() = default;
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  [[nodiscard]] sqlite3* get() const { return db_; }

  // Runs one or more statements without parameters, discarding any rows.
  Status exec(const char* sql);
  // The connection's last error as the store reports it.
  [[nodiscard]] Error last_error() const;
  // True while a transaction is open.
  [[nodiscard]] bool in_transaction() const;

private:
  explicit Connection(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

class Statement {
public:
  // persistent: the statement is kept for the life of the connection and reused (SQLITE_PREPARE_PERSISTENT).
  static Result<Statement> prepare(const Connection& connection, std::string_view sql, bool persistent = false);

  Statement() = default;
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters count from 1, as ?1, ?2 ... in the SQL text.
  Status bind_int64(int index, int64_t value);
  Status bind_double(int index, double value);
  Status bind_text(int index, std::string_view value);
  // The bytes must stay unchanged until the statement is reset or bound again (a literal, a kept string).
  Status bind_static_text(int index, std::string_view value);
  Status bind_null(int index);
  Status bind_optional_text(int index, const std::optional<std::string>& value);

  // true: a row is ready; false: the statement is done.
  Result<bool> step();
  // Makes the statement ready to run again; the bindings stay until bound again.
  void reset();

  [[nodiscard]] int column_count() const;
  [[nodiscard]] std::string_view column_name(int index) const;
  // The index of the column with that name, or nullopt.
  [[nodiscard]] std::optional<int> column_index(std::string_view name) const;
  [[nodiscard]] ValueKind column_kind(int index) const;
  [[nodiscard]] int64_t column_int64(int index) const;
  [[nodiscard]] double column_double(int index) const;
  // The bytes of a text column; valid until the next step, reset or conversion of that column.
  [[nodiscard]] std::string_view column_text(int index) const;

private:
  Statement(sqlite3_stmt* stmt, sqlite3* db) : stmt_(stmt), db_(db) {}
  Status check(int rc) const;
  sqlite3_stmt* stmt_ = nullptr;
  sqlite3* db_ = nullptr;
};

}  // namespace pv::db
