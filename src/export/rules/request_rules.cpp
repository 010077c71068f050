#include "export/rules/request_rules.h"

#include <algorithm>

#include "export/rules/render_rules.h"
#include "export/rules/timeline.h"

namespace pv::export_rules {

namespace fs = std::filesystem;

uint32_t effective_frame_rate(std::optional<uint32_t> requested) {
  return std::clamp<uint32_t>(requested.value_or(60), 1, 120);
}

Status check_export_resolution(uint32_t width, uint32_t height) {
  const uint32_t long_side = std::max(width, height);
  const uint32_t short_side = std::min(width, height);
  if (long_side >= 3841 || short_side >= 2161) return Error(max_resolution_text);
  return ok();
}

uint64_t export_total_frames(const records::ExportStudioRenderRequest& request, std::optional<double> precise_duration,
                             uint32_t frame_rate) {
  const TrimRange trim = clamp_trim(request.trim_start, request.trim_end, precise_duration);
  const export_rules::Timeline timeline =
      export_rules::build_export_timeline(trim.start, trim.end, request.removed_segments, request.speed_segments);
  return export_rules::timeline_frame_count(timeline, frame_rate);
}

std::vector<records::SubtitleCue> prepared_subtitle_cues(const std::vector<records::SubtitleCue>& cues) {
  std::vector<records::SubtitleCue> kept = valid_subtitle_cues(cues);
  std::stable_sort(kept.begin(), kept.end(), [](const records::SubtitleCue& a, const records::SubtitleCue& b) {
    return a.start_ms < b.start_ms;
  });
  return kept;
}

Result<fs::path> metadata_folder(const std::string& metadata_path) {
  const fs::path path(metadata_path);
  const std::string name = path.filename().string();
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name.compare(dot + 1, std::string::npos, "json") != 0) return path;
  if (!path.has_parent_path() || path.parent_path() == path) return Error(invalid_metadata_path_text);
  return path.parent_path();
}

std::string normalised_output_path(const std::string& output_path) {
  std::string out;
  const bool absolute = !output_path.empty() && output_path.front() == '/';
  size_t i = 0;
  while (i < output_path.size()) {
    const size_t slash = output_path.find('/', i);
    const size_t end = slash == std::string::npos ? output_path.size() : slash;
    const std::string_view part = std::string_view(output_path).substr(i, end - i);
    // A "." leading a relative path is kept, as a path's components keep it; every other "." goes.
    if (!part.empty() && (part != "." || (out.empty() && !absolute && i == 0))) {
      if (!out.empty() && out.back() != '/') out += '/';
      out += part;
    }
    i = end + 1;
  }
  return absolute ? "/" + out : out;
}

ClampedAmounts clamped_amounts(const records::ExportStudioRenderRequest& request) {
  return {std::clamp(request.audio_volume, 0.0, 10.0), std::clamp(request.cursor_scale, 0.5, 4.0),
          std::clamp(request.cursor_smoothing, 0.0f, 1.0f)};
}

uint32_t recorded_side(uint32_t side) { return std::max<uint32_t>(side, 1); }

}  // namespace pv::export_rules
