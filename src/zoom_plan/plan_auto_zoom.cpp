#include "zoom_plan/plan_auto_zoom.h"

#include "zoom_plan/camera_path.h"
#include "zoom_plan/click_segments.h"
#include "zoom_plan/plan_clock.h"

namespace pv::zoom {

Result<ZoomDocument> plan_auto_zoom(const RecordingMetadata& metadata,
                                    std::optional<std::vector<ZoomSegment>> segments) {
  PV_TRY(const PlanClock clock, plan_clock(metadata));
  ZoomDocument document;
  if (!(clock.duration_s > 0)) return document;
  document.segments = segments ? std::move(*segments) : plan_click_segments(metadata, clock);
  document.camera_path = plan_camera_path(metadata, clock, document.segments);
  return document;
}

}  // namespace pv::zoom
