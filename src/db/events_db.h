#pragma once
// events.db: the per-recording SQLite store of input events, per-frame pointer samples and the session row.
//
// open_events_db is the one way in. It returns a shared handle to one connection behind a mutex; during a
// recording the session and its writer thread hold the same handle, and every reader of a finished recording
// opens its own. Each operation (events_io.h) holds the mutex from its first statement to its last, so a handle
// may be used from any thread.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "common/error.h"
#include "db/sqlite.h"

namespace pv::db {

class EventsDb {
public:
  explicit EventsDb(Connection connection, std::filesystem::path path)
      : connection_(std::move(connection)), path_(std::move(path)) {}
  EventsDb(const EventsDb&) = delete;
  EventsDb& operator=(const EventsDb&) = delete;

  // The connection and the statements kept with it, reachable only while the handle's mutex is held.
  struct Locked {
    Connection& connection;
    // The batch statements, prepared once per connection on first use.
    std::optional<Statement>& begin;
    std::optional<Statement>& commit;
    std::optional<Statement>& insert_event;
    std::optional<Statement>& insert_frame;
  };

  // Runs f(Locked&) with the mutex held and returns what it returns.
  template <class F>
  auto with_lock(F&& f) {
    std::lock_guard lock(mutex_);
    Locked locked{connection_, begin_, commit_, insert_event_, insert_frame_};
    return std::forward<F>(f)(locked);
  }

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
  std::mutex mutex_;
  // Declared before the statements so that they are finalised before the connection closes.
  Connection connection_;
  std::optional<Statement> begin_;
  std::optional<Statement> commit_;
  std::optional<Statement> insert_event_;
  std::optional<Statement> insert_frame_;
  std::filesystem::path path_;
};

using EventsDbHandle = std::shared_ptr<EventsDb>;

enum class OpenMode {
  create_if_missing,  // session start: a new recording folder gets its store, in the current layout
  // Readers of a recording: the file is opened read-only and nothing is ever written to it or created beside
  // it; a missing file, or one without the store's tables (empty, damaged), is an error. An older layout is
  // shown in the current one through temporary views of this connection alone.
  read_only,
};

// "The event store {path} is empty or damaged: it holds none of a recording's tables".
std::string empty_store_text(const std::filesystem::path& path);

// Opens (or creates) the store at the full file path and returns the shared handle, or SQLite's error unchanged
// (the connection is then closed). A recording's open brings older layouts up to the current one in the file.
Result<EventsDbHandle> open_events_db(const std::filesystem::path& path, OpenMode mode = OpenMode::create_if_missing);

// Adds the column with the given declaration unless the table already has a column of that name. The names and
// declarations are fixed texts of the schema, never outside values.
Status ensure_column(Connection& connection, std::string_view table, std::string_view column,
                     std::string_view declaration);

}  // namespace pv::db
