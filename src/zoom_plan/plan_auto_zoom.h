#pragma once
// The automatic zoom plan of a recording: zoom segments planned from its clicks (or the caller's own
// segments) and a camera path with one sample per output frame. Pure; callable from any thread.

#include <optional>
#include <vector>

#include "common/error.h"
#include "zoom_plan/zoom_plan_types.h"

namespace pv::zoom {

// With segments, they are returned unchanged and only the camera path is computed for them; without, the
// segments come from the recorded clicks. A recording of no duration gives two empty lists. Fails only for a
// plan longer than 24 hours, which could not be held in memory at the recording's frame rate.
Result<ZoomDocument> plan_auto_zoom(const RecordingMetadata& metadata,
                                    std::optional<std::vector<ZoomSegment>> segments);

}  // namespace pv::zoom
