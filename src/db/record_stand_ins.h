#pragma once
// Stand-ins shaped like the shared records, used until those are available to this library.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pv::records {

enum class CursorType : uint8_t { arrow = 0, hand = 1, ibeam = 2 };

struct InputEventType {
  enum class Kind { mouse_move, left_click, left_release, right_click, right_release, scroll, key_down, key_up };
  Kind kind = Kind::mouse_move;
  double delta_x = 0;  // scroll
  double delta_y = 0;  // scroll
  uint16_t keycode = 0;  // key down and key up
  bool operator==(const InputEventType&) const = default;
};

struct InputEvent {
  uint64_t timestamp_ns = 0;
  double mouse_x = 0;
  double mouse_y = 0;
  InputEventType event_type;
  bool operator==(const InputEvent&) const = default;
};

struct FrameEvent {
  uint64_t frame_index = 0;
  double mouse_x = 0;
  double mouse_y = 0;
  CursorType cursor_type = CursorType::arrow;
  bool operator==(const FrameEvent&) const = default;
};

struct CaptureTargetInfo {
  std::string type_;
  uint32_t id = 0;
  std::optional<std::string> app_name;
  std::optional<std::string> title;
  std::optional<std::string> bundle_id;
  bool operator==(const CaptureTargetInfo&) const = default;
};

struct RecordingMetadata {
  uint64_t start_time_ns = 0;
  uint32_t screen_width = 0;
  uint32_t screen_height = 0;
  uint32_t frame_rate = 0;
  std::optional<CaptureTargetInfo> capture_target;
  double scale_factor = 1;
  double display_origin_x = 0;
  double display_origin_y = 0;
  double display_points_width = 0;
  double display_points_height = 0;
  uint64_t video_start_delay_ns = 0;
  std::optional<double> precise_duration;
  std::optional<uint64_t> first_frame_pts;
  std::vector<InputEvent> events;
  std::vector<FrameEvent> frame_events;
  bool operator==(const RecordingMetadata&) const = default;
};

}  // namespace pv::records
