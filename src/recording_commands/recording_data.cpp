#include "recording_commands/recording_data.h"

#include <system_error>

#include "common/recording_files.h"
#include "db/events_db.h"
#include "db/events_io.h"
#include "projects/path_rules.h"

namespace pv::recording_commands {
namespace fs = std::filesystem;
namespace {

// Resolves the folder, checks for its store without creating one, opens it read-only
// and runs the reader; `failure` is the command's own text around a read error.
template <class Read>
auto read_recording(const projects::ProjectsEnv& env, const std::string& output_dir, const char* failure, Read read)
    -> decltype(read(std::declval<db::EventsDb&>())) {
  PV_TRY(fs::path folder, projects::resolve_project_folder(env, output_dir));
  fs::path store_path = folder / recording_files::events_db;
  std::error_code ec;
  if (!fs::exists(store_path, ec) || ec) return Error("Events database not found at " + store_path.string());
  auto store = db::open_events_db(store_path, db::OpenMode::read_only);
  if (!store) return Error("Failed to open database: " + store.error().to_string());
  auto result = read(**store);
  if (!result) return Error(failure + result.error().to_string());
  return result;
}

}  // namespace

Result<records::RecordingMetadata> get_recording_metadata(const projects::ProjectsEnv& env,
                                                          const std::string& output_dir) {
  return read_recording(env, output_dir, "Failed to load metadata: ", db::read_session_metadata);
}

Result<std::vector<records::InputEvent>> load_recording_events(const projects::ProjectsEnv& env,
                                                               const std::string& output_dir) {
  return read_recording(env, output_dir, "Failed to load events: ", db::read_events);
}

Result<std::vector<records::FrameEvent>> load_frame_events(const projects::ProjectsEnv& env,
                                                           const std::string& output_dir) {
  return read_recording(env, output_dir, "Failed to load frame events: ", db::read_frame_events);
}

}  // namespace pv::recording_commands
