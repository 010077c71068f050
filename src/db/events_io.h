#pragma once
// The operations on an open events.db: the session row, the ordered reads of input events and frame samples,
// and the batched insert of the writer thread. Each one holds the handle's mutex from its first statement to its
// last, so a batch and the session-row write never interleave. Any thread.
//
// Every failure is the store's error unchanged (SQLite's text, "Query returned no rows", or a type error that
// names the column and the kind found); callers put their own words around it.

#include <optional>
#include <span>
#include <vector>

#include "common/error.h"
#include "db/events_db.h"
#include "records/recording.h"

namespace pv::db {

// Writes the session row (INSERT OR REPLACE, key "session"), then checkpoints the log into the database file and
// flushes both, so that a finished recording's store survives a power loss and not only a crash.
Status write_session_metadata(EventsDb& store, const records::RecordingMetadata& metadata);

// The session row with empty events and frame_events; "Query returned no rows" while it has not been written.
Result<records::RecordingMetadata> read_session_metadata(EventsDb& store);
// The same, with none when the store holds no session row (a take whose stop never came).
Result<std::optional<records::RecordingMetadata>> find_session_metadata(EventsDb& store);

// The capture target of a session row positioned on `row` (a SELECT * of metadata); none when its type is NULL.
Result<std::optional<records::CaptureTargetInfo>> read_capture_target_columns(const Statement& row);

// All input events by time; rows with equal times in the order SQLite returns them.
Result<std::vector<records::InputEvent>> read_events(EventsDb& store);

// All frame samples by frame index.
Result<std::vector<records::FrameEvent>> read_frame_events(EventsDb& store);

// Writes both lists in one deferred transaction: input events as new rows, frame samples replacing a stored
// sample of the same index. On failure nothing of the batch stays in the file.
Status insert_event_batch(EventsDb& store, std::span<const records::InputEvent> events,
                          std::span<const records::FrameEvent> frames);

// Copies everything in the write-ahead log into the database file and flushes it to the disk.
Status checkpoint_events_db(EventsDb& store);

}  // namespace pv::db
