#pragma once
// The render loop's real parts: the video file reader, the compositor (the GPU renderer with its input and
// output surfaces, or the CPU renderer where the GL driver is a software rasterizer: compositor_choice.h), the
// H.264 writer (an ordinary MP4, not the recordings' fragmented layout) and the export's audio step. The log
// says which compositor composes ("Export compositor: ...").
//
// Threads: the thread that runs the loop; the GPU renderer's GL context is current there.

#include <memory>

#include "export/render/export_backend.h"

namespace pv::export_render {

std::unique_ptr<ExportBackend> make_gpu_export_backend();

}  // namespace pv::export_render
