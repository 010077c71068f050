#include "projects/take_media.h"

#include "common/recording_files.h"

namespace pv::projects {
namespace fs = std::filesystem;

Result<os::media::StreamSummary> playable_video(const fs::path& file) {
  PV_TRY(os::media::StreamSummary summary, os::media::summarize_streams(file.string()));
  if (summary.video_streams == 0) return Error("it holds no video");
  if (!(summary.video_seconds > 0) || summary.width == 0 || summary.height == 0) return Error("it holds no frames");
  return summary;
}

bool has_playable_video(const fs::path& folder) {
  for (const char* name : {recording_files::final_video, recording_files::capture_video}) {
    std::error_code error;
    if (fs::is_regular_file(folder / name, error) && playable_video(folder / name)) return true;
  }
  return false;
}

}  // namespace pv::projects
