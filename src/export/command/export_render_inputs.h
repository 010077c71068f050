#pragma once
// Everything one export's render task receives from the export command, moved into the task when it starts:
// the render loop's own settings (`params`, ranges already clamped), the recording and its events, the output
// path and format, and the progress emitter. The task uses the output path, the format and the cancel flag
// itself and hands the rest on to the render loop.
//
// Threads: built on the command's worker, then owned by the render task's blocking thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/error.h"
#include "export/render/export_progress.h"
#include "export/render/zero_copy_export.h"
#include "records/export_request.h"
#include "records/project.h"
#include "records/recording.h"

namespace pv::export_command {

struct ExportRenderInputs {
  std::filesystem::path output_path;  // normalised
  std::string output_path_text;
  std::filesystem::path input_video;  // resolved inside the project
  records::ExportFormat output_format = records::ExportFormat::mp4;
  records::RecordingMetadata metadata;  // with its input and frame events
  std::vector<records::CameraPathSample> camera_path;
  int32_t cursor_sync_offset = 0;  // milliseconds
  uint64_t total_frames = 0;
  export_render::ExportRenderParams params;  // holds the export's cancel flag
  export_render::ExportProgressEmitter progress;
};

// The render loop as the render task calls it: decodes, composes and encodes every output frame into
// `composited` (with the audio muxed in), reporting progress itself; fails with "EXPORT_CANCELLED" once the
// flag is set.
using RenderLoop = std::function<Status(const ExportRenderInputs& inputs, const std::filesystem::path& composited)>;

// The compositor's render loop (run_zero_copy_export).
RenderLoop zero_copy_render_loop();

}  // namespace pv::export_command
