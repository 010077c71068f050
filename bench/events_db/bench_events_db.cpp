// One hour of a 60 fps recording (216,000 frame samples, 20,000 input events) written through the events
// writer's batch path and read back through the store's readers, next to a minimal loop of plain prepared-
// statement inserts and selects on the same machine in the same run (the practical limit of SQLite here).
//
//   bench_events_db [folder]   (default: a private temporary folder, removed afterwards)

#include <spdlog/spdlog.h>
#include <sched.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

#include "db/event_text.h"
#include "db/events_io.h"
#include "os/fs/fs.h"
#include "recorder/events_writer.h"

namespace {

namespace fs = std::filesystem;
using pv::records::FrameEvent;
using pv::records::InputEvent;
using Clock = std::chrono::steady_clock;

constexpr uint64_t frame_count = 216'000;  // 60 fps for an hour
constexpr uint64_t event_count = 20'000;
constexpr uint64_t frame_interval_ns = 16'666'667;

struct Recording {
  std::vector<FrameEvent> frames;
  std::vector<InputEvent> events;
};

Recording make_recording() {
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> coordinate(0, 1920);
  Recording r;
  r.frames.reserve(frame_count);
  for (uint64_t i = 0; i < frame_count; ++i) {
    r.frames.push_back(
        FrameEvent{i, coordinate(random), coordinate(random), static_cast<pv::records::CursorType>(random() % 3)});
  }
  r.events.reserve(event_count);
  for (uint64_t i = 0; i < event_count; ++i) {
    InputEvent e{i * (frame_count * frame_interval_ns / event_count), coordinate(random), coordinate(random), {}};
    auto key = static_cast<uint16_t>(4 + i % 40);
    switch (i % 5) {
      case 0:
        e.event_type = pv::records::LeftClick{};
        break;
      case 1:
        e.event_type = pv::records::LeftRelease{};
        break;
      case 2:
        e.event_type = pv::records::KeyDown{key};
        break;
      case 3:
        e.event_type = pv::records::KeyUp{key};
        break;
      default:
        e.event_type = pv::records::Scroll{0, (i % 7) - 3.5};
        break;
    }
    r.events.push_back(e);
  }
  return r;
}

// Each figure is the best of a few runs, so that a busy machine disturbs the comparison less.
constexpr int runs_per_figure = 3;

template <class F>
double best_of(F run) {
  double best = run();
  for (int i = 1; i < runs_per_figure; ++i) best = std::min(best, run());
  return best;
}

// The cores this process may run on (taskset narrows them), which is what the figures depend on.
unsigned usable_cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::thread::hardware_concurrency();
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void report(const char* what, uint64_t rows, double seconds) {
  std::printf("  %-58s %9.0f rows/s  (%.3f s)\n", what, rows / seconds, seconds);
}

void die(const char* what, const pv::Error& error) {
  std::fprintf(stderr, "%s: %s\n", what, error.to_string().c_str());
  std::exit(1);
}

pv::db::EventsDbHandle fresh_store(const fs::path& path) {
  fs::remove(path);
  fs::remove(path.string() + "-wal");
  fs::remove(path.string() + "-shm");
  auto store = pv::db::open_events_db(path);
  if (!store) die("open", store.error());
  return *store;
}

// The batches the writer forms from this recording: both buffers flushed together whenever one reaches 100.
double write_batches(const fs::path& path, const Recording& r) {
  auto store = fresh_store(path);
  auto start = Clock::now();
  size_t next_event = 0;
  std::vector<InputEvent> events;
  for (size_t f = 0; f < r.frames.size(); f += pv::recorder::events_batch_size) {
    size_t end = std::min(f + pv::recorder::events_batch_size, r.frames.size());
    uint64_t until = end * frame_interval_ns;
    events.clear();
    while (next_event < r.events.size() && r.events[next_event].timestamp_ns < until) {
      events.push_back(r.events[next_event++]);
    }
    std::span<const FrameEvent> frames(r.frames.data() + f, end - f);
    if (auto written = pv::db::insert_event_batch(*store, events, frames); !written) die("batch", written.error());
  }
  return seconds_since(start);
}

// The whole writer thread: channels, batching, pause mapping. This producer retries a full channel instead of
// dropping, so that every row arrives and the figure is the writer's own pace.
double write_through_thread(const fs::path& path, const Recording& r) {
  auto store = fresh_store(path);
  auto pause_clock = std::make_shared<pv::PauseClock>();
  auto start = Clock::now();
  std::thread writer;
  {
    auto channels = pv::recorder::make_event_channels();
    writer = std::thread(pv::recorder::events_db_thread, std::move(channels.receivers), pause_clock, store);
    std::thread inputs([&, s = std::move(channels.input)]() mutable {
      for (const auto& e : r.events) {
        while (!s.try_send(e)) std::this_thread::yield();
      }
    });
    for (const auto& f : r.frames) {
      while (!channels.frames.try_send(f)) std::this_thread::yield();
    }
    inputs.join();
  }
  writer.join();
  return seconds_since(start);
}

struct Plain {
  sqlite3* db = nullptr;
  explicit Plain(const fs::path& path) {
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  }
  ~Plain() { sqlite3_close_v2(db); }
};

// The minimal loop: both statements prepared once, every row bound and stepped inside one transaction (or one
// per `rows_per_transaction` rows).
double write_plain(const fs::path& path, const Recording& r, size_t rows_per_transaction) {
  fresh_store(path);  // same file layout and pragmas
  Plain plain(path);
  sqlite3_exec(plain.db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert_frame = nullptr;
  sqlite3_stmt* insert_event = nullptr;
  sqlite3_prepare_v2(plain.db,
                     "INSERT OR REPLACE INTO frame_events (frame_index, mouse_x, mouse_y, cursor_type) "
                     "VALUES (?1, ?2, ?3, ?4)",
                     -1, &insert_frame, nullptr);
  sqlite3_prepare_v2(plain.db,
                     "INSERT INTO events (timestamp_ns, mouse_x, mouse_y, event_type) VALUES (?1, ?2, ?3, ?4)", -1,
                     &insert_event, nullptr);
  auto start = Clock::now();
  size_t in_transaction = 0;
  sqlite3_exec(plain.db, "BEGIN", nullptr, nullptr, nullptr);
  auto row_done = [&] {
    if (++in_transaction < rows_per_transaction) return;
    sqlite3_exec(plain.db, "COMMIT; BEGIN", nullptr, nullptr, nullptr);
    in_transaction = 0;
  };
  for (const auto& f : r.frames) {
    sqlite3_bind_int64(insert_frame, 1, static_cast<int64_t>(f.frame_index));
    sqlite3_bind_double(insert_frame, 2, f.mouse_x);
    sqlite3_bind_double(insert_frame, 3, f.mouse_y);
    auto text = pv::db::cursor_type_text(f.cursor_type);
    sqlite3_bind_text(insert_frame, 4, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    sqlite3_step(insert_frame);
    sqlite3_reset(insert_frame);
    row_done();
  }
  for (const auto& e : r.events) {
    sqlite3_bind_int64(insert_event, 1, static_cast<int64_t>(e.timestamp_ns));
    sqlite3_bind_double(insert_event, 2, e.mouse_x);
    sqlite3_bind_double(insert_event, 3, e.mouse_y);
    std::string text = pv::db::event_type_text(e.event_type);
    sqlite3_bind_text(insert_event, 4, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    sqlite3_step(insert_event);
    sqlite3_reset(insert_event);
    row_done();
  }
  sqlite3_exec(plain.db, "COMMIT", nullptr, nullptr, nullptr);
  double seconds = seconds_since(start);
  sqlite3_finalize(insert_frame);
  sqlite3_finalize(insert_event);
  return seconds;
}

// The minimal select loop: step every row and copy its columns out, with no kind checks and no text decoding.
double read_plain(const fs::path& path, const char* sql, uint64_t& rows) {
  Plain plain(path);
  auto start = Clock::now();
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(plain.db, sql, -1, &select, nullptr);
  struct Row {
    int64_t a;
    double b, c;
    std::string d;
  };
  std::vector<Row> out;
  while (sqlite3_step(select) == SQLITE_ROW) {
    out.push_back(Row{sqlite3_column_int64(select, 0), sqlite3_column_double(select, 1),
                      sqlite3_column_double(select, 2),
                      std::string(reinterpret_cast<const char*>(sqlite3_column_text(select, 3)))});
  }
  sqlite3_finalize(select);
  rows = out.size();
  return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  fs::path folder;
  bool temporary = argc < 2;
  if (temporary) {
    auto made = pv::os::make_private_temp_dir("pv-bench-events-db");
    if (!made) die("temp folder", made.error());
    folder = *made;
  } else {
    folder = argv[1];
  }
  const fs::path path = folder / "events.db";
  const Recording r = make_recording();
  const uint64_t total = frame_count + event_count;
  spdlog::set_level(spdlog::level::warn);  // the writer's end-of-run line would break up the table
  std::printf("events.db, one hour at 60 fps: %llu frame samples + %llu input events, on %u cores\n",
              static_cast<unsigned long long>(frame_count), static_cast<unsigned long long>(event_count),
              usable_cores());

  std::printf("write\n");
  double plain_one = best_of([&] { return write_plain(path, r, total); });
  report("plain prepared-statement loop, one transaction", total, plain_one);
  double plain_hundred = best_of([&] { return write_plain(path, r, pv::recorder::events_batch_size); });
  report("plain prepared-statement loop, 100 rows per transaction", total, plain_hundred);
  double batches = best_of([&] { return write_batches(path, r); });
  report("insert_event_batch, the writer's batches", total, batches);
  double thread = best_of([&] { return write_through_thread(path, r); });
  report("writer thread end to end (channels, pause clock, batches)", total, thread);
  std::printf("  writer's batches reach %.0f%% of the plain one-transaction loop, %.0f%% of the plain 100-row loop\n",
              100 * plain_one / batches, 100 * plain_hundred / batches);

  std::printf("read\n");
  uint64_t plain_frames = 0, plain_events = 0;
  double plain_frames_s = read_plain(path,
                                     "SELECT frame_index, mouse_x, mouse_y, cursor_type FROM frame_events "
                                     "ORDER BY frame_index ASC",
                                     plain_frames);
  report("plain select loop, frame_events", plain_frames, plain_frames_s);
  double plain_events_s = read_plain(path,
                                     "SELECT timestamp_ns, mouse_x, mouse_y, event_type FROM events "
                                     "ORDER BY timestamp_ns ASC",
                                     plain_events);
  report("plain select loop, events", plain_events, plain_events_s);

  auto start = Clock::now();
  auto store = pv::db::open_events_db(path, pv::db::OpenMode::read_only);
  if (!store) die("open", store.error());
  double open_s = seconds_since(start);
  start = Clock::now();
  auto frames = pv::db::read_frame_events(**store);
  double frames_s = seconds_since(start);
  if (!frames || frames->size() != frame_count)
    die("read_frame_events", frames ? pv::Error("row count") : frames.error());
  report("read_frame_events", frame_count, frames_s);
  start = Clock::now();
  auto events = pv::db::read_events(**store);
  double events_s = seconds_since(start);
  if (!events || events->size() != event_count) die("read_events", events ? pv::Error("row count") : events.error());
  report("read_events", event_count, events_s);
  std::printf("  opening the store: %.1f ms; one hour of frame samples read in %.0f ms\n", open_s * 1000,
              frames_s * 1000);

  if (temporary) fs::remove_all(folder);
  return 0;
}
