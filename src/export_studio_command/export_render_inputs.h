#pragma once
// Everything one export's render task receives from the export command, moved into the task when it starts:
// the request's values after the command's checks, clamps and derivations, and the export's cancel flag. The
// task uses the output path, the format and the flag itself and hands the rest on to the render loop.
//
// Threads: built on the command's worker, then owned by the render task's blocking thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "compositor/render_style.h"
#include "export_children/export_cancel_flag.h"
#include "export_job/encoder_preset.h"
#include "export_studio/background_image.h"
#include "records/export_request.h"
#include "records/recording.h"

namespace pv::export_studio_command {

struct ExportRenderInputs {
  std::filesystem::path output_path;  // normalised
  std::string output_path_text;
  std::filesystem::path input_video;  // resolved inside the project
  records::ExportFormat output_format = records::ExportFormat::mp4;
  records::RecordingMetadata metadata;  // with its input and frame events
  std::vector<records::CameraPathSample> camera_path;
  std::optional<double> trim_start;  // as the request gave them
  std::optional<double> trim_end;
  std::vector<records::ExportStudioRemovedSegment> removed_segments;
  std::vector<records::ExportStudioSpeedSegment> speed_segments;
  std::vector<records::SubtitleCue> subtitles;  // kept and sorted by start
  records::SubtitleStyle subtitle_style;
  compositor::RenderStyle style;
  std::optional<export_studio::BackgroundImage> background_image;
  std::optional<std::filesystem::path> camera_video;
  double camera_start_offset = 0;  // seconds
  export_job::EncoderPreset encoder_preset;
  uint32_t output_width = 0;
  uint32_t output_height = 0;
  uint32_t source_width = 1;
  uint32_t source_height = 1;
  uint32_t frame_rate = 60;
  uint64_t total_frames = 0;
  double audio_volume = 1.0;     // 0..10
  double cursor_scale = 1.5;     // 0.5..4
  float cursor_smoothing = 0.65f;  // 0..1
  bool render_cursor = false;
  bool cursor_hide_when_idle = true;
  bool click_effect = true;
  bool click_sound = false;
  bool show_shortcuts = true;
  int32_t cursor_sync_offset = 0;  // milliseconds
  export_children::SharedCancelFlag cancel;
};

// The render loop as the render task calls it: decodes, composes and encodes every output frame into
// `composited` (with the audio muxed in), reporting progress itself; fails with "EXPORT_CANCELLED" once the
// flag is set.
using RenderLoop = std::function<Status(const ExportRenderInputs& inputs, const std::filesystem::path& composited)>;

}  // namespace pv::export_studio_command
