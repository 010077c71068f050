#include "export/render/zero_copy_export.h"

#include "export/render/gpu_export_backend.h"
#include "export/render/render_loop.h"

namespace pv::export_render {

Status run_zero_copy_export(const std::filesystem::path& input_video, const records::RecordingMetadata& metadata,
                            const std::filesystem::path& composited_path, const ExportRenderParams& params,
                            const std::vector<records::CameraPathSample>& camera_path, int32_t cursor_sync_offset_ms,
                            const ExportProgressEmitter& progress) {
  auto backend = make_gpu_export_backend();
  return run_export(*backend, input_video, metadata, composited_path, params, camera_path, cursor_sync_offset_ms,
                    progress);
}

}  // namespace pv::export_render
