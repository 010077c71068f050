#include "recording_commands/recording_data.h"

#include <string_view>

#include "db/events_io.h"
#include "db/recording_store.h"
#include "projects/path_rules.h"

namespace pv::recording_commands {
namespace fs = std::filesystem;
namespace {

// The data commands' words around a failed step; each command reads one list of the store.
constexpr db::StoreReadTexts store_texts{
    .open = "Failed to open database", .session = "Failed to load metadata", .events = "Failed to load events"};

// Resolves the folder, opens its store as every reader of a recording does and runs the reader; `failure` is
// the command's own text around a read error.
template <class Read>
auto read_recording(const projects::ProjectsEnv& env, const std::string& output_dir, std::string_view failure,
                    Read read) -> decltype(read(std::declval<db::EventsDb&>())) {
  PV_TRY(fs::path folder, projects::resolve_project_folder(env, output_dir));
  PV_TRY(db::EventsDbHandle store, db::open_recording_store(folder, store_texts));
  auto result = read(*store);
  if (!result) return std::move(result).error().context(std::string(failure));
  return result;
}

}  // namespace

Result<records::RecordingMetadata> get_recording_metadata(const projects::ProjectsEnv& env,
                                                          const std::string& output_dir) {
  return read_recording(env, output_dir, store_texts.session, db::read_session_metadata);
}

Result<std::vector<records::InputEvent>> load_recording_events(const projects::ProjectsEnv& env,
                                                               const std::string& output_dir) {
  return read_recording(env, output_dir, store_texts.events, db::read_events);
}

Result<std::vector<records::FrameEvent>> load_frame_events(const projects::ProjectsEnv& env,
                                                           const std::string& output_dir) {
  return read_recording(env, output_dir, "Failed to load frame events", db::read_frame_events);
}

}  // namespace pv::recording_commands
