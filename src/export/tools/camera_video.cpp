#include "export/tools/camera_video.h"

#include <spdlog/spdlog.h>

#include <system_error>

#include "common/recording_files.h"
#include "export/tools/export_child.h"
#include "export/tools/export_temp_dir.h"
#include "ffmpeg/ffmpeg_path.h"

namespace pv::export_tools {

namespace fs = std::filesystem;

CameraFiles camera_files_in(const fs::path& project_dir) {
  return {project_dir / recording_files::camera_video("mp4"), project_dir / recording_files::camera_video("webm"),
          project_dir / transcoded_camera_name};
}

bool is_non_empty_camera_file(const fs::path& path) {
  std::error_code ec;
  auto status = fs::symlink_status(path, ec);
  if (ec || !fs::is_regular_file(status)) return false;
  auto size = fs::file_size(path, ec);
  return !ec && size > 0;
}

std::vector<std::string> camera_transcode_arguments(const fs::path& webm, const fs::path& output) {
  return {"-y",       "-i",      webm.string(),  "-an",       "-vf",  "crop=trunc(iw/2)*2:trunc(ih/2)*2",
          "-c:v",     "libx264", "-preset",      "ultrafast", "-crf", "18",
          "-pix_fmt", "yuv420p", output.string()};
}

namespace {

// The cache is usable when it holds bytes and is not older than the recording; any unreadable time means no.
bool cache_is_fresh(const fs::path& webm, const fs::path& cache) {
  std::error_code ec;
  auto recorded = fs::last_write_time(webm, ec);
  if (ec) return false;
  auto status = fs::status(cache, ec);
  if (ec || !fs::exists(status)) return false;
  auto size = fs::file_size(cache, ec);
  if (ec || size == 0) return false;
  auto cached = fs::last_write_time(cache, ec);
  return !ec && recorded <= cached;
}

bool has_folder(const fs::path& path) { return !path.empty() && path != path.root_path(); }

}  // namespace

Result<std::optional<fs::path>> prepare_camera_video(records::ExportStyleConfig& style, const CameraFiles& files,
                                                     const ExportCancelFlag& cancel) {
  if (!style.camera_enabled.value_or(false)) return std::optional<fs::path>();
  if (is_non_empty_camera_file(files.direct)) return std::optional<fs::path>(files.direct);
  if (!is_non_empty_camera_file(files.webm)) {
    spdlog::warn(
        "Camera overlay requested, but no non-empty camera sidecar was found; disabling camera overlay "
        "for export");
    style.camera_enabled = false;
    return std::optional<fs::path>();
  }
  if (cache_is_fresh(files.webm, files.transcoded)) {
    spdlog::info("Reusing cached camera MP4 transcode");
    return std::optional<fs::path>(files.transcoded);
  }
  spdlog::info("Transcoding camera WebM to MP4 for Zero-Copy pipeline compatibility...");
  if (!has_folder(files.transcoded)) return Error("Invalid camera path");
  PV_TRY(ExportTempDir work, ExportTempDir::create_in(files.transcoded.parent_path()));
  const fs::path work_file = work.path() / transcode_work_name;

  auto run = run_export_child({ffmpeg::ffmpeg_path(), camera_transcode_arguments(files.webm, work_file)}, cancel);
  if (cancel.load(std::memory_order_relaxed)) return Error(export_cancelled_text);
  if (!run) return Error("Camera video could not be transcoded because FFmpeg failed to start: " + run.error().text);
  if (!run->status.success()) {
    return Error("Camera video could not be transcoded (FFmpeg exited with " + run->status.to_string() + ")");
  }
  std::error_code ec;
  fs::rename(work_file, files.transcoded, ec);  // replaces an older transcode in one step
  if (ec) return Error(ec.message());
  return std::optional<fs::path>(files.transcoded);
}

}  // namespace pv::export_tools
