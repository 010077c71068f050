#pragma once
// thumbnail.jpg of a project: made once from the first frame of raw.mp4 by ffmpeg (fit into 480 x 270), written
// in a private temporary folder inside the project and renamed into place only when ffmpeg succeeded, so the
// picture is either absent or complete. Blocking (one ffmpeg run): call it from the blocking pool.

#include <filesystem>
#include <optional>
#include <string>

#include "common/error.h"
#include "projects/projects_env.h"

namespace pv::projects {

inline constexpr const char* thumbnail_file_name = "thumbnail.jpg";

// The path rules, then render_project_thumbnail.
Result<std::string> project_thumbnail(const ProjectsEnv& env, const std::string& project_path);

// For a resolved project folder. ffmpeg: the program to run; nullopt looks it up as the application does.
Result<std::string> render_project_thumbnail(const std::filesystem::path& folder,
                                             const std::optional<std::filesystem::path>& ffmpeg = std::nullopt);

}  // namespace pv::projects
