#pragma once
// The export timeline: the kept stretches of source time (trim range minus removed segments), each with its
// playback speed. It maps output time (the exported video) to source time (the recording) and back. The render
// loop, the audio step and the frame count all build it with build_export_timeline from the same request
// values, so video, audio and frame count agree. Pure functions; callable from any thread.

#include <cstdint>
#include <optional>
#include <vector>

#include "records/export_request.h"

namespace pv::export_rules {

using records::ExportStudioRemovedSegment;
using records::ExportStudioSpeedSegment;

// One kept stretch: start < end (source seconds), speed in 1..3. A timeline's segments ascend without overlap.
struct TimelineSegment {
  double start = 0;
  double end = 0;
  double speed = 1;
  bool operator==(const TimelineSegment&) const = default;
};

using Timeline = std::vector<TimelineSegment>;

// Cut points closer than this (seconds) are one point.
inline constexpr double kCutPointMergeSeconds = 0.0001;
// Speed segments only speed up, at most this much.
inline constexpr double kMinSpeed = 1.0;
inline constexpr double kMaxSpeed = 3.0;

// The text callers report for an empty timeline.
inline constexpr const char* kEmptyTimelineText = "Timeline cannot remove every video segment";

// The kept stretches of trim_start..trim_end (already clamped to the recording by the caller); empty when
// nothing is kept. Never fails.
Timeline build_export_timeline(double trim_start, double trim_end,
                               const std::vector<ExportStudioRemovedSegment>& removed,
                               const std::vector<ExportStudioSpeedSegment>& speed);

// Output seconds of one segment: max(0, end - start) / max(speed, 0.001).
double segment_output_duration(const TimelineSegment& segment);

// Output seconds of the whole timeline.
double timeline_duration(const Timeline& timeline);

// Frames of an export: ceil(duration x frame rate), saturating.
uint64_t timeline_frame_count(const Timeline& timeline, double frame_rate);

// The source instant shown at output time t; times before 0 give the first segment's start, times at or past
// the end the last segment's end. Nothing for an empty timeline.
std::optional<double> source_time_at(double output_time, const Timeline& timeline);

// The output time of a source instant, or nothing when the instant was trimmed or removed. A segment holds
// start <= s < end; the last one also holds its own end.
std::optional<double> output_time_of(double source_time, const Timeline& timeline);

}  // namespace pv::export_rules
