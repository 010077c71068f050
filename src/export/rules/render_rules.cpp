#include "export/rules/render_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pv::export_rules {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string trimmed(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && is_blank(text[first])) ++first;
  while (last > first && is_blank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

uint64_t saturating_u64(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  if (value >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(value);
}

}  // namespace

TrimRange clamp_trim(std::optional<double> trim_start, std::optional<double> trim_end,
                     std::optional<double> precise_duration) {
  const double duration = precise_duration.value_or(0.0);
  TrimRange range;
  range.start = std::min(std::max(trim_start.value_or(0.0), 0.0), duration);
  range.end = std::min(std::max(trim_end.value_or(duration), range.start), duration);
  return range;
}

uint64_t export_frame_count(double output_duration, uint32_t frame_rate) {
  return saturating_u64(std::ceil(output_duration * static_cast<double>(frame_rate)));
}

int64_t seconds_to_100ns(double seconds) {
  const double units = std::max(seconds, 0.0) * 10'000'000.0;
  if (std::isnan(units)) return 0;
  if (units >= 9.223372036854775e18) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(units);
}

uint32_t export_bitrate(std::optional<uint32_t> average_bitrate_mbps) {
  if (!average_bitrate_mbps) return 10'000'000;
  const uint64_t bits = uint64_t{*average_bitrate_mbps} * 1'000'000u;
  return static_cast<uint32_t>(std::min<uint64_t>(bits, std::numeric_limits<uint32_t>::max()));
}

uint64_t cursor_frame_index(double source_time, int32_t sync_offset_ms, uint32_t recording_rate) {
  const double shifted = std::max(source_time + static_cast<double>(sync_offset_ms) / 1000.0, 0.0);
  return saturating_u64(std::round(shifted * static_cast<double>(recording_rate)));
}

std::vector<records::SubtitleCue> valid_subtitle_cues(const std::vector<records::SubtitleCue>& cues) {
  std::vector<records::SubtitleCue> kept;
  for (const auto& cue : cues)
    if (cue.start_ms < cue.end_ms) kept.push_back(cue);
  return kept;
}

std::optional<SubtitleFrame> active_subtitle(const std::vector<records::SubtitleCue>& cues, double t,
                                             const records::SubtitleStyle& style) {
  if (!std::isfinite(t) || !style.enabled) return std::nullopt;
  const uint64_t t_ms = saturating_u64(std::round(std::max(t, 0.0) * 1000.0));
  const auto begun = std::upper_bound(cues.begin(), cues.end(), t_ms,
                                      [](uint64_t ms, const records::SubtitleCue& cue) { return ms < cue.start_ms; });
  for (auto it = begun; it != cues.begin();) {
    --it;
    if (t_ms >= it->end_ms) continue;
    std::string text = trimmed(it->text);
    if (text.empty()) continue;
    return SubtitleFrame{std::move(text), style};
  }
  return std::nullopt;
}

}  // namespace pv::export_rules
