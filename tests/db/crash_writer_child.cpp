// A recording's writer stand-in for the crash test: writes batches to events.db as fast as it can and prints
// "committed N" after each batch the store accepted, until it is killed.
//
//   events_db_crash_child <events.db> <first batch number>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "db/events_io.h"
#include "tests/db/crash_batches.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <events.db> <first batch>\n", argv[0]);
    return 2;
  }
  auto store = pv::db::open_events_db(argv[1]);
  if (!store) {
    std::fprintf(stderr, "open: %s\n", store.error().to_string().c_str());
    return 1;
  }
  for (uint64_t batch = std::strtoull(argv[2], nullptr, 10);; ++batch) {
    auto events = pv::db::crash_test::batch_events(batch);
    auto frames = pv::db::crash_test::batch_frames(batch);
    auto written = pv::db::insert_event_batch(**store, events, frames);
    if (!written) {
      std::fprintf(stderr, "batch %llu: %s\n", static_cast<unsigned long long>(batch),
                   written.error().to_string().c_str());
      return 1;
    }
    // Now and then the session row, whose write checkpoints the log: kills then land inside checkpoints too.
    if (batch % pv::db::crash_test::batches_per_session_row == 0) {
      pv::records::RecordingMetadata metadata;
      metadata.start_time_ns = batch;
      if (!pv::db::write_session_metadata(**store, metadata)) return 1;
    }
    std::printf("committed %llu\n", static_cast<unsigned long long>(batch));
    std::fflush(stdout);
  }
}
