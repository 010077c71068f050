#include "zoom_plan/zoom_plan_command.h"

#include <system_error>

#include "common/recording_files.h"
#include "db/events_db.h"
#include "db/events_io.h"
#include "json/json.h"
#include "projects/path_rules.h"
#include "zoom_plan/plan_auto_zoom.h"

namespace pv::zoom {
namespace fs = std::filesystem;

Result<ZoomDocument> load_events_for_zoom_plan(const fs::path& folder, std::optional<std::vector<ZoomSegment>> segments) {
  const fs::path store_path = folder / recording_files::events_db;
  // Checked first, and opened only if present, so a folder without a store never gains an empty one.
  std::error_code ec;
  if (!fs::exists(store_path, ec) || ec) return Error("Events database not found at " + store_path.string());
  auto store = db::open_events_db(store_path, db::OpenMode::read_only);
  if (!store) return std::move(store).error().context("Failed to open events database");
  auto metadata = db::read_session_metadata(**store);
  if (!metadata) return std::move(metadata).error().context("Failed to load recording metadata");
  auto events = db::read_events(**store);
  if (!events) return std::move(events).error().context("Failed to load input events");
  metadata->events = std::move(*events);
  // Without frame samples the camera follows the input events instead.
  if (auto frames = db::read_frame_events(**store)) metadata->frame_events = std::move(*frames);
  return plan_auto_zoom(*metadata, std::move(segments));
}

Result<ZoomDocument> generate_auto_zoom_plan(const projects::ProjectsEnv& env, const std::string& output_dir,
                                             std::optional<std::vector<ZoomSegment>> segments) {
  PV_TRY(const fs::path folder, projects::resolve_project_folder(env, output_dir));
  return load_events_for_zoom_plan(folder, std::move(segments));
}

namespace commands {

Result<std::string> generate_auto_zoom_plan(const projects::ProjectsEnv& env, const std::string& output_dir,
                                            const std::optional<nlohmann::json>& segments) {
  std::optional<std::vector<ZoomSegment>> given;
  if (segments && !segments->is_null()) {
    PV_TRY(given, json::from_argument<std::vector<ZoomSegment>>(*segments));
  }
  PV_TRY(const ZoomDocument document, zoom::generate_auto_zoom_plan(env, output_dir, std::move(given)));
  return json::to_compact(document);
}

}  // namespace commands
}  // namespace pv::zoom
