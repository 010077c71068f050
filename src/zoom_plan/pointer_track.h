#pragma once
// The pointer as the camera sees it: one position per output frame on the plan's frame grid, smoothed with a
// One Euro filter. Pure functions; callable from any thread.

#include <cstdint>
#include <vector>

#include "zoom_plan/plan_clock.h"
#include "zoom_plan/recorded_display.h"
#include "zoom_plan/zoom_plan_types.h"

namespace pv::zoom {

// The recording's frame rate caps the path's; 0 means one sample per second.
inline constexpr uint32_t max_path_fps = 240;

// Frame i (0 ... frames) of a plan of duration_s lies at min(i / fps, duration_s): the last one at the end.
struct FrameGrid {
  double fps = 1;
  uint64_t frames = 0;  // the path has frames + 1 samples
  double duration_s = 0;
  double time_of(uint64_t i) const;
  double interval() const { return 1 / fps; }
};

FrameGrid frame_grid(uint32_t frame_rate, double duration_s);

struct PointerTrackEntry {
  NormalisedPoint position;
  bool seen = false;  // the latest pointer sample at or before this frame lay inside the display
};

// One entry per frame of the grid: from the frame events when there are any, else from the input events.
std::vector<PointerTrackEntry> pointer_track(const RecordingMetadata& metadata, const PlanClock& clock,
                                             const FrameGrid& grid);

// One Euro filter over the seen entries, per axis; unseen entries hold the last output position.
void one_euro_smooth_path(std::vector<PointerTrackEntry>& track, double frame_interval_s);

}  // namespace pv::zoom
