#pragma once
// The facts of a recording that the automatic zoom planner reads, and the plan it answers.
// Stand-ins shaped like the shared records until those are available to this library.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pv::zoom {

enum class InputKind { mouse_move, left_click, left_release, right_click, right_release, scroll, key_down, key_up };

struct InputEvent {
  uint64_t timestamp_ns = 0;
  double mouse_x = 0;
  double mouse_y = 0;
  InputKind kind = InputKind::mouse_move;
};

struct FrameEvent {
  uint64_t frame_index = 0;
  double mouse_x = 0;
  double mouse_y = 0;
};

struct RecordingMetadata {
  uint32_t screen_width = 0;
  uint32_t screen_height = 0;
  uint32_t frame_rate = 0;
  double scale_factor = 1;
  double display_origin_x = 0;
  double display_origin_y = 0;
  double display_points_width = 0;
  double display_points_height = 0;
  std::optional<double> precise_duration;
  std::optional<uint64_t> first_frame_pts;
  std::vector<InputEvent> events;
  std::vector<FrameEvent> frame_events;
};

enum class ZoomSegmentSource { click, manual };

struct ZoomSegment {
  std::string id;
  double start = 0;
  double end = 0;
  double x = 0;
  double y = 0;
  double zoom_level = 1;
  ZoomSegmentSource source = ZoomSegmentSource::click;
  bool edited = false;
  bool operator==(const ZoomSegment&) const = default;
};

struct CameraPathSample {
  double timestamp = 0;
  double zoom = 1;
  double x = 0.5;
  double y = 0.5;
  bool operator==(const CameraPathSample&) const = default;
};

struct ZoomDocument {
  std::vector<ZoomSegment> segments;
  std::vector<CameraPathSample> camera_path;
};

inline bool is_click(const InputEvent& event) {
  return event.kind == InputKind::left_click || event.kind == InputKind::right_click;
}

}  // namespace pv::zoom
