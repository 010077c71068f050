#include "db/recording_store.h"

#include <system_error>

#include "common/recording_files.h"
#include "db/events_io.h"

namespace pv::db {
namespace {

Error with_code(Error error, std::string_view code) {
  return code.empty() ? std::move(error) : std::move(error).with_code(std::string(code));
}

Error damaged(Error cause, std::string_view step, const StoreReadTexts& texts) {
  return with_code(std::move(cause).context(std::string(step)), texts.damaged_code);
}

}  // namespace

Result<EventsDbHandle> open_recording_store(const std::filesystem::path& folder, const StoreReadTexts& texts) {
  const std::filesystem::path path = folder / recording_files::events_db;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec) || ec) {
    return with_code(Error(std::string(store_missing_prefix) + path.string()), texts.missing_code);
  }
  auto store = open_events_db(path, OpenMode::read_only);
  if (!store) return damaged(std::move(store).error(), texts.open, texts);
  return store;
}

Result<records::RecordingMetadata> read_recording(EventsDb& store, const StoreReadTexts& texts) {
  auto metadata = read_session_metadata(store);
  if (!metadata) return damaged(std::move(metadata).error(), texts.session, texts);
  auto events = read_events(store);
  if (!events) return damaged(std::move(events).error(), texts.events, texts);
  metadata->events = std::move(*events);
  if (auto frames = read_frame_events(store)) metadata->frame_events = std::move(*frames);
  return metadata;
}

Result<records::RecordingMetadata> read_recording_folder(const std::filesystem::path& folder,
                                                         const StoreReadTexts& texts) {
  PV_TRY(EventsDbHandle store, open_recording_store(folder, texts));
  return read_recording(*store, texts);
}

}  // namespace pv::db
