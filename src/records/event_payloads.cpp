#include "records/event_payloads.h"

#include <algorithm>
#include <cmath>

namespace pv::records {

ExportProgress make_export_progress(double percent, uint64_t total_frames) {
  ExportProgress out;
  // A not-a-number percent counts as no progress rather than poisoning the payload.
  out.percent = std::isnan(percent) ? 0.0 : std::clamp(percent, 0.0, 100.0);
  out.total_frames = total_frames;
  if (total_frames > 0) {
    const double frames = std::round(out.percent / 100.0 * static_cast<double>(total_frames));
    out.current_frame = std::min(total_frames, static_cast<uint64_t>(std::max(0.0, frames)));
  }
  return out;
}

}  // namespace pv::records
