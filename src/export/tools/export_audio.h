#pragma once
// Gives the render loop's silent video its sound: click sounds for the kept clicks (when asked), the recording's
// audio cut and sped up exactly like the video, both muxed by the encoder tool into the composited file. An
// export never silently loses its audio: when the mux fails, the export fails.
//
// Threads: runs on the export's blocking thread after the render loop; each tool run blocks it, and a cancel
// kills the running tool.

#include <filesystem>
#include <vector>

#include "common/error.h"
#include "export/tools/click_track.h"
#include "export/cancel_flag.h"
#include "export/rules/shortcut_tracks.h"
#include "records/export_request.h"

namespace pv::export_tools {

struct ExportAudioJob {
  std::filesystem::path audio_source;     // the recording whose audio is used
  std::filesystem::path temporary_video;  // the render loop's silent video
  std::filesystem::path composited;       // the file to write
  double trim_start = 0;                  // the clamped trim of the render loop
  double trim_end = 0;
  std::vector<records::ExportStudioRemovedSegment> removed_segments;
  std::vector<records::ExportStudioSpeedSegment> speed_segments;
  std::vector<export_rules::ClickMark> clicks;  // the input-overlay clicks, in time order (source seconds)
  bool click_sound = false;
  double audio_volume = 1.0;  // the factor on the recorded sound (1 keeps its level), already clamped to 0..10
};

// The click track's name beside the temporary video: its extension replaced by "clicks.wav".
std::filesystem::path click_track_path(const std::filesystem::path& temporary_video);

// A speed segment changes the speed when its rate (as requested, before any clamp) is off 1 by more than this.
inline constexpr double speed_change_tolerance = 0.001;

Status finish_export_audio(const ExportAudioJob& job, const ExportCancelFlag& cancel);

}  // namespace pv::export_tools
