#pragma once
// The render loop over a backend: setup, one output frame at a time, finalisation and the audio step. The
// program's run_zero_copy_export runs it over the real decoder, renderer and encoder; tests run it over
// synthetic frames.
//
// Threads: the calling thread only (see zero_copy_export.h).

#include <cstdint>
#include <filesystem>
#include <vector>

#include "common/error.h"
#include "export/render/export_backend.h"
#include "export/render/export_progress.h"
#include "export/render/zero_copy_export.h"

namespace pv::export_render {

Status run_export(ExportBackend& backend, const std::filesystem::path& input_video,
                  const records::RecordingMetadata& metadata, const std::filesystem::path& composited_path,
                  const ExportRenderParams& params, const std::vector<records::CameraPathSample>& camera_path,
                  int32_t cursor_sync_offset_ms, const ExportProgressEmitter& progress);

// The screen video of an export: raw_video.mp4 beside the input when it exists, else the input itself.
std::filesystem::path screen_video_for(const std::filesystem::path& input_video);

// The silent video beside the composited file: its extension replaced by "temp.mp4".
std::filesystem::path temporary_video_for(const std::filesystem::path& composited_path);

}  // namespace pv::export_render
