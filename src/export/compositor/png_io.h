#pragma once
// PNG files in and out as RGBA images (for the one-frame tool, its tests and the benchmark).

#include <string>

#include "common/error.h"
#include "export/compositor/frame_state.h"

namespace pv::export_compositor {

Result<RgbaImage> read_png(const std::string& path);
Status write_png(const std::string& path, const RgbaImage& image);

}  // namespace pv::export_compositor
