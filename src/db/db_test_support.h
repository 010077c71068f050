#pragma once
// Test helpers: a private folder removed at the end, and plain queries against a store file.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "json/json.h"
#include "os/fs/fs.h"
#include "records/recording.h"

namespace pv::db::testing {

class TempDir {
public:
  TempDir() {
    auto dir = os::make_private_temp_dir("pv-db-test");
    if (!dir) ADD_FAILURE() << dir.error().to_string();
    path_ = dir ? *dir : std::filesystem::temp_directory_path();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

// A connection of the test's own, beside the store under test.
inline Connection open_raw(const std::filesystem::path& path) {
  auto connection = Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  EXPECT_TRUE(connection) << connection.error().to_string();
  return connection ? std::move(connection).value() : Connection();
}

inline void exec_or_fail(Connection& connection, const char* sql) {
  auto done = connection.exec(sql);
  ASSERT_TRUE(done) << sql << ": " << done.error().to_string();
}

// A store file made by hand, as an older version or a damaged file would have it.
inline std::filesystem::path crafted_store(const TempDir& dir, const char* sql) {
  auto path = dir.path() / "events.db";
  Connection raw = open_raw(path);
  exec_or_fail(raw, sql);
  return path;
}

// Every row of a query as texts joined by "|" (NULL as "NULL").
inline std::vector<std::string> query_rows(Connection& connection, const std::string& sql) {
  std::vector<std::string> rows;
  auto statement = Statement::prepare(connection, sql);
  EXPECT_TRUE(statement) << sql << ": " << statement.error().to_string();
  if (!statement) return rows;
  while (true) {
    auto row = statement->step();
    EXPECT_TRUE(row) << row.error().to_string();
    if (!row || !*row) break;
    std::string text;
    for (int i = 0; i < statement->column_count(); ++i) {
      if (i) text += "|";
      text +=
          statement->column_kind(i) == ValueKind::null ? std::string("NULL") : std::string(statement->column_text(i));
    }
    rows.push_back(text);
  }
  return rows;
}

// Records compare through their compact JSON form, which is exact for every field (floats round-trip).
template <class T>
std::string json_of(const T& value) {
  return json::to_compact(value);
}

}  // namespace pv::db::testing
