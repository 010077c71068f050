#pragma once
// The exported cursor from the pointer samples of a recording: the zero-phase smoothing of the path with the
// fade of an idle cursor (once per export), and the lookup of position, shape and opacity at a source instant
// (once or twice per frame). Pure functions; callable from any thread.

#include <cstdint>
#include <vector>

#include "records/recording.h"

namespace pv::export_rules {

using records::FrameEvent;
using records::InputEvent;
using records::RecordingMetadata;

struct SmoothedCursorSample {
  uint64_t frame_index = 0;
  double x = 0;  // desktop units, as the recorded samples
  double y = 0;
  float opacity = 1;
  uint8_t shape = 0;  // records::CursorType
  bool operator==(const SmoothedCursorSample&) const = default;
};

// The cursor of one frame in normalised source coordinates (0..1 across the recorded display).
struct CursorState {
  float x = 0.5f;
  float y = 0.5f;
  uint8_t shape = 0;  // 0 arrow, 1 hand, 2 i-beam
  float opacity = 1.0f;
  bool operator==(const CursorState&) const = default;
};

// A move at least this long (desktop units) between two samples wakes an idle cursor.
inline constexpr double kCursorWakeDistance = 0.75;
// At smoothing 1 each pass moves this much of the way to the next sample (1 - 0.82).
inline constexpr double kMaxSmoothingPull = 0.82;

// Samples ordered by frame index with positions smoothed by a forward and a backward exponential pass
// (alpha = 1 - 0.82 x clamp(smoothing, 0, 1)) averaged, so the path does not lag; with hide_when_idle the
// cursor stays visible for one second of stillness and then fades out over a quarter second.
std::vector<SmoothedCursorSample> smooth_cursor_path(const std::vector<FrameEvent>& frame_events,
                                                     uint32_t recording_frame_rate, float smoothing,
                                                     bool hide_when_idle);

// The cursor at source time t: from the smoothed sample nearest to frame k when there is a path, else
// interpolated between the recorded input events around t (shifted by sync_offset_ms), else the default
// state (centre, arrow, opaque).
CursorState cursor_state_at(const RecordingMetadata& metadata, const std::vector<SmoothedCursorSample>& path, double t,
                            uint64_t k, int32_t sync_offset_ms);

}  // namespace pv::export_rules
