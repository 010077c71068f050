#pragma once
// Reading a finished recording's events.db back: the one way the commands that read a recording (its data
// commands, the zoom plan, the export) find the store, open it and read it whole. Each of them words the failed
// step in its own texts, which are part of its replies; the steps and their order are the same for all.
//
// Threads: any (see events_io.h).

#include <filesystem>
#include <string_view>

#include "common/error.h"
#include "db/events_db.h"
#include "records/recording.h"

namespace pv::db {

// The failure of a folder without a store, followed by the store's path.
inline constexpr std::string_view store_missing_prefix = "Events database not found at ";

// What a reader puts in front of the store's own error at each step ("Failed to open database"; the two are
// joined by ": "). The codes, when given, go on the failures: missing_code on a store that is not there,
// damaged_code on one that cannot be opened or read.
struct StoreReadTexts {
  std::string_view open;
  std::string_view session;
  std::string_view events;
  std::string_view missing_code = {};
  std::string_view damaged_code = {};
};

// Opens the events.db of `folder` read-only. Its presence is checked first, so a folder without a store never
// gains an empty one: store_missing_prefix and the path when it is not there.
Result<EventsDbHandle> open_recording_store(const std::filesystem::path& folder, const StoreReadTexts& texts);

// The session row with the input events and the frame samples. Frame samples that cannot be read leave their
// list empty: the cursor then follows the input events.
Result<records::RecordingMetadata> read_recording(EventsDb& store, const StoreReadTexts& texts);

// Both steps: the store of `folder` read whole.
Result<records::RecordingMetadata> read_recording_folder(const std::filesystem::path& folder,
                                                         const StoreReadTexts& texts);

}  // namespace pv::db
