#pragma once
// zoom_segments.json: the zoom segments of a project exactly as the editor sends them, kept in list order.
// Replaced atomically, so a crash during a save keeps the previous list. Any thread; the last save wins.

#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "projects/project_records.h"
#include "projects/projects_env.h"

namespace pv::projects {

inline constexpr const char* zoom_segments_file_name = "zoom_segments.json";

// nullopt when the project has no zoom_segments.json yet.
Result<std::optional<std::vector<ZoomSegment>>> load_zoom_segments(const ProjectsEnv& env,
                                                                   const std::string& output_dir);
Status save_zoom_segments(const ProjectsEnv& env, const std::string& output_dir,
                          const std::vector<ZoomSegment>& segments);

}  // namespace pv::projects
