#include "export/render/export_progress.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "diagnostics/diagnostic_log.h"
#include "export/render/export_log.h"

namespace pv::export_render {

nlohmann::json export_progress_payload(double percent, uint64_t total_frames) {
  nlohmann::json payload = nlohmann::json::object();
  if (std::isnan(percent)) {
    payload["percent"] = nullptr;
    payload["currentFrame"] = 0;
    payload["totalFrames"] = total_frames;
    return payload;
  }
  const double clamped = std::clamp(percent, 0.0, 100.0);
  uint64_t current = 0;
  if (total_frames != 0) {
    // std::round rounds half away from zero; the product never exceeds the total, so no saturation is lost.
    const double frames = std::round(clamped / 100.0 * static_cast<double>(total_frames));
    current = frames >= static_cast<double>(std::numeric_limits<uint64_t>::max())
                  ? std::numeric_limits<uint64_t>::max()
                  : static_cast<uint64_t>(std::max(frames, 0.0));
    current = std::min(current, total_frames);
  }
  payload["percent"] = clamped;
  payload["currentFrame"] = current;
  payload["totalFrames"] = total_frames;
  return payload;
}

void emit_export_progress(const ExportProgressEmitter& emitter, double percent) {
  const double shown = emitter.gif_output ? 0.9 * percent : std::min(percent, 99.0);
  nlohmann::json payload = export_progress_payload(shown, emitter.total_frames);
  const double logged_percent = payload["percent"].is_number() ? payload["percent"].get<double>() : shown;
  const uint64_t total =
      payload["totalFrames"].is_number_unsigned() ? payload["totalFrames"].get<uint64_t>() : emitter.total_frames;
  diagnostics::log_info(export_log_target, fmt::format("export progress: {:.2f}% ({}/{})", logged_percent,
                                                       payload["currentFrame"].get<uint64_t>(), total));
  if (emitter.sink) emitter.sink(export_progress_event, payload);
}

}  // namespace pv::export_render
