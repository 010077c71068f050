#include "projects/thumbnail.h"

#include <chrono>

#include "common/recording_files.h"
#include "ffmpeg/encoder_probe.h"
#include "ffmpeg/ffmpeg_path.h"
#include "ffmpeg/tool_errors.h"
#include "os/process/process.h"
#include "projects/file_io.h"
#include "projects/path_rules.h"
#include "projects/path_text.h"

namespace pv::projects {
namespace fs = std::filesystem;

namespace {

// One frame takes well under a second; a child still running after this is stuck on a broken file and would
// otherwise hold a thread of the blocking pool for good.
constexpr std::chrono::milliseconds ffmpeg_time_limit{60'000};
constexpr size_t temp_name_length = 6;

// Removes the attempt's temporary folder on every way out; a failure to remove it is ignored.
struct TempFolder {
  fs::path path;
  ~TempFolder() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
};

Result<fs::path> make_temp_folder(const fs::path& parent) {
  for (;;) {
    fs::path candidate = parent / (".tmp" + random_name_part(temp_name_length));
    std::error_code error;
    if (fs::create_directory(candidate, error)) return candidate;
    if (error) return Error(system_error_text(error));
  }
}

fs::path tool_to_run(const std::optional<fs::path>& ffmpeg) { return ffmpeg ? *ffmpeg : ffmpeg::ffmpeg_path(); }

}  // namespace

Result<std::string> render_project_thumbnail(const fs::path& folder, const std::optional<fs::path>& ffmpeg) {
  auto parent = parent_of(folder);
  if (!parent) return Error("Invalid project");
  PV_TRY(fs::path video, resolve_project_resource(*parent, folder / recording_files::final_video));
  const fs::path target = folder / thumbnail_file_name;
  if (path_exists(target)) return target.string();

  TempFolder temp;
  PV_TRY(temp.path, make_temp_folder(folder));
  const fs::path output = temp.path / thumbnail_file_name;

  const fs::path program = tool_to_run(ffmpeg);
  PV_TRY(os::ProcessOutput result,
         os::run({program.string(), "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", video.string(),
                  "-frames:v", "1", "-vf", "scale=480:270:force_original_aspect_ratio=decrease", "-q:v", "4",
                  output.string()},
                 ffmpeg_time_limit));
  if (!result.status.success()) {
    std::string text = ffmpeg::tool_error_summary(result.stderr_text);
    // With "-loglevel error" ffmpeg may fail without a line of its own; the exit status is then all there is.
    if (text.empty()) text = "ffmpeg exited with " + result.status.to_string();
    return Error("Could not make a picture of " + video.string() + ": " + text);
  }
  std::error_code error;
  fs::rename(output, target, error);
  if (error) return Error(system_error_text(error));
  return target.string();
}

Result<std::string> project_thumbnail(const ProjectsEnv& env, const std::string& project_path) {
  PV_TRY(fs::path folder, resolve_project_folder(env, project_path));
  return render_project_thumbnail(folder);
}

}  // namespace pv::projects
