#include "projects/zoom_segments.h"

#include "json/json.h"
#include "projects/file_io.h"
#include "projects/path_rules.h"
#include "projects/path_text.h"

namespace pv::projects {
namespace fs = std::filesystem;

Result<std::optional<std::vector<ZoomSegment>>> load_zoom_segments(const ProjectsEnv& env,
                                                                   const std::string& output_dir) {
  PV_TRY(fs::path folder, resolve_project_folder(env, output_dir));
  const fs::path file = folder / zoom_segments_file_name;
  if (!path_exists(file)) return std::optional<std::vector<ZoomSegment>>{};
  std::error_code error;
  auto bytes = read_file_bytes(file, error);
  if (!bytes) return Error("Failed to read zoom segments: " + system_error_text(error));
  auto segments = json::from_text<std::vector<ZoomSegment>>(*bytes);
  if (!segments) return segments.error().context("Failed to parse zoom segments");
  return std::optional<std::vector<ZoomSegment>>(std::move(*segments));
}

Status save_zoom_segments(const ProjectsEnv& env, const std::string& output_dir,
                          const std::vector<ZoomSegment>& segments) {
  PV_TRY(fs::path folder, resolve_project_folder(env, output_dir));
  const std::string bytes = json::to_pretty(segments);
  if (Status written = replace_file_atomically(folder / zoom_segments_file_name, bytes); !written) {
    return written.error().context("Failed to save zoom segments");
  }
  return ok();
}

}  // namespace pv::projects
