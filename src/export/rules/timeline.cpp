#include "export/rules/timeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "export/rules/saturating.h"

namespace pv::export_rules {
namespace {

// The total order of IEEE 754 doubles (-0 before +0, NaNs at the ends by sign), as a sortable integer key.
int64_t total_order_key(double x) {
  int64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  return bits < 0 ? bits ^ std::numeric_limits<int64_t>::max() : bits;
}

// min(max(x, a), b), where a NaN x gives a (max and min ignore a NaN operand).
double clamp_to(double x, double a, double b) { return std::fmin(std::fmax(x, a), b); }

}  // namespace

Timeline build_export_timeline(double trim_start, double trim_end,
                               const std::vector<ExportStudioRemovedSegment>& removed,
                               const std::vector<ExportStudioSpeedSegment>& speed) {
  const double a = std::fmax(trim_start, 0.0);
  const double b = std::fmax(trim_end, a);
  if (!(a < b)) return {};

  std::vector<double> cuts;
  cuts.reserve(2 + 2 * (removed.size() + speed.size()));
  cuts.push_back(a);
  cuts.push_back(b);
  for (const auto& r : removed) {
    cuts.push_back(clamp_to(r.start, a, b));
    cuts.push_back(clamp_to(r.end, a, b));
  }
  for (const auto& s : speed) {
    cuts.push_back(clamp_to(s.start, a, b));
    cuts.push_back(clamp_to(s.end, a, b));
  }
  std::sort(cuts.begin(), cuts.end(), [](double x, double y) { return total_order_key(x) < total_order_key(y); });

  std::vector<double> kept;
  kept.reserve(cuts.size());
  for (double p : cuts) {
    if (kept.empty() || std::abs(p - kept.back()) >= kCutPointMergeSeconds) kept.push_back(p);
  }

  Timeline out;
  for (size_t i = 0; i + 1 < kept.size(); ++i) {
    const double p = kept[i];
    const double q = kept[i + 1];
    if (!(p < q)) continue;
    const double m = (p + q) / 2;
    const bool cut_out =
        std::any_of(removed.begin(), removed.end(), [m](const auto& r) { return r.start <= m && m < r.end; });
    if (cut_out) continue;
    double rate = 1.0;
    const auto hit = std::find_if(speed.begin(), speed.end(), [m](const auto& s) { return s.start <= m && m < s.end; });
    if (hit != speed.end()) rate = std::fmin(std::fmax(hit->rate, kMinSpeed), kMaxSpeed);
    out.push_back({p, q, rate});
  }
  return out;
}

double segment_output_duration(const TimelineSegment& segment) {
  return std::fmax(0.0, segment.end - segment.start) / std::fmax(segment.speed, 0.001);
}

double timeline_duration(const Timeline& timeline) {
  double total = 0;
  for (const auto& segment : timeline) total += segment_output_duration(segment);
  return total;
}

uint64_t timeline_frame_count(const Timeline& timeline, double frame_rate) {
  return saturating_u64(std::ceil(timeline_duration(timeline) * frame_rate));
}

std::optional<double> source_time_at(double output_time, const Timeline& timeline) {
  if (timeline.empty()) return std::nullopt;
  double acc = 0;
  for (size_t i = 0; i < timeline.size(); ++i) {
    const TimelineSegment& segment = timeline[i];
    const double dur = segment_output_duration(segment);
    const bool last = i + 1 == timeline.size();
    if (last || acc + dur > output_time) {
      const double local = std::fmin(std::fmax(output_time - acc, 0.0), std::fmax(dur, 0.0));
      return clamp_to(segment.start + segment.speed * local, segment.start, segment.end);
    }
    acc += dur;
  }
  return std::nullopt;  // not reached: the last segment is always chosen
}

std::optional<double> output_time_of(double source_time, const Timeline& timeline) {
  double acc = 0;
  for (size_t i = 0; i < timeline.size(); ++i) {
    const TimelineSegment& segment = timeline[i];
    const bool last = i + 1 == timeline.size();
    const bool inside =
        segment.start <= source_time && (source_time < segment.end || (last && source_time <= segment.end));
    if (inside) return acc + std::fmax(0.0, source_time - segment.start) / std::fmax(segment.speed, 0.001);
    acc += segment_output_duration(segment);
  }
  return std::nullopt;
}

}  // namespace pv::export_rules
