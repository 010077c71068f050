#pragma once
// The webview records the camera as a fragmented MP4 whose chunks, joined, carry an index without a duration
// and some boxes twice (camera_boxes.h). Without the repeats, one stream copy by the ffmpeg tool makes an
// ordinary MP4 of it, written beside it and renamed over it, so no reader ever sees half a file.

#include <filesystem>

#include "common/error.h"

namespace pv::recorder {

// The remuxed file replaces the one at `path`; on failure the joined file stays as it was.
Status remux_camera_mp4(const std::filesystem::path& ffmpeg, const std::filesystem::path& path);

}  // namespace pv::recorder
