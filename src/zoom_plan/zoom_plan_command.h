#pragma once
// The command generate_auto_zoom_plan: the recording folder's events.db read through the event store's
// readers, then plan_auto_zoom. Synchronous, on the front end's command thread; each call opens its own store
// handle and drops it when done. Reading a plan never creates or changes an events.db.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "projects/projects_env.h"
#include "zoom_plan/zoom_plan_types.h"

namespace pv::zoom {

// Plans from the folder's events.db. Without segments they are planned from the recorded clicks; with a list
// (even an empty one) that list is kept and only the camera path is computed for it.
Result<ZoomDocument> load_events_for_zoom_plan(const std::filesystem::path& folder,
                                               std::optional<std::vector<ZoomSegment>> segments);

// The project path rules on output_dir, then load_events_for_zoom_plan.
Result<ZoomDocument> generate_auto_zoom_plan(const projects::ProjectsEnv& env, const std::string& output_dir,
                                             std::optional<std::vector<ZoomSegment>> segments);

namespace commands {

// The command's reply as compact JSON text. segments: the argument's value; absent or JSON null plans the
// segments from the clicks, an array is read as a list of ZoomSegment.
Result<std::string> generate_auto_zoom_plan(const projects::ProjectsEnv& env, const std::string& output_dir,
                                            const std::optional<nlohmann::json>& segments);

}  // namespace commands
}  // namespace pv::zoom
