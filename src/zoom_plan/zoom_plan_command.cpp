#include "zoom_plan/zoom_plan_command.h"

#include "db/recording_store.h"
#include "json/json.h"
#include "projects/path_rules.h"
#include "zoom_plan/plan_auto_zoom.h"

namespace pv::zoom {
namespace fs = std::filesystem;

Result<ZoomDocument> load_events_for_zoom_plan(const fs::path& folder,
                                               std::optional<std::vector<ZoomSegment>> segments) {
  static constexpr db::StoreReadTexts texts{.open = "Failed to open events database",
                                            .session = "Failed to load recording metadata",
                                            .events = "Failed to load input events"};
  PV_TRY(records::RecordingMetadata metadata, db::read_recording_folder(folder, texts));
  return plan_auto_zoom(metadata, std::move(segments));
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
