#pragma once
// Records of a screen recording where it crosses the command boundary: the configuration that starts a
// recording, the recorder's state, permissions, capturable displays and windows, and what a finished
// recording left behind (session record, input events, per-frame pointer samples).
// Read and written through json/json.h: pv::json::from_argument<RecordingConfig>(value), to_compact(status).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "json/record.h"

namespace pv::records {

// ---- capture target of a recording start (internally tagged by "type")

struct CaptureDisplay {
  uint32_t display_id = 0;
  bool operator==(const CaptureDisplay&) const = default;
};
struct CaptureWindow {
  uint32_t window_id = 0;
  bool operator==(const CaptureWindow&) const = default;
};
// A rectangle on a display, in the display's logical units (desktop pixels ÷ scale factor).
struct CaptureArea {
  uint32_t display_id = 0;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const CaptureArea&) const = default;
};
struct CaptureTargetConfig : std::variant<CaptureDisplay, CaptureWindow, CaptureArea> {
  using variant::variant;
  bool operator==(const CaptureTargetConfig&) const = default;
};

struct RecordingConfig {
  std::string output_dir;
  uint32_t frame_rate = 0;
  std::optional<CaptureTargetConfig> target;
  std::optional<uint32_t> display_id;
  bool show_cursor = false;
  bool hide_desktop_icons = false;
  bool mic_enabled = false;
  bool audio_enabled = false;
  bool operator==(const RecordingConfig&) const = default;
};

struct RecordingStatus {
  bool is_recording = false;
  bool is_paused = false;
  uint64_t elapsed_ms = 0;
  uint32_t screen_width = 0;
  uint32_t screen_height = 0;
  std::optional<std::string> output_dir;  // written as null when none
  // Why the running take's capture failed (its video stopped there; the stop fails with it); key left out
  // while it records.
  std::optional<std::string> capture_failure;
  // True once the running take's encoder has fallen behind, so frames are being dropped; key left out before.
  std::optional<bool> encoder_overloaded;
  // Why the running take records no clicks or keys: "input_devices_denied" (the user may not read the input
  // devices) or "input_devices_missing"; key left out while they are recorded.
  std::optional<std::string> input_unavailable;
  bool operator==(const RecordingStatus&) const = default;
};

struct PermissionStatus {
  bool screen_recording = false;
  bool accessibility = false;
  bool operator==(const PermissionStatus&) const = default;
};

// The keyboard shortcuts that pause/resume and stop a recording from any application, as texts such as
// "Ctrl+Alt+Shift+P".
struct RecordingShortcuts {
  std::string pause_resume;
  std::string stop;
  bool operator==(const RecordingShortcuts&) const = default;
};

struct DisplayInfo {
  uint32_t id = 0;  // 1-based position in the enumeration
  std::string name;
  uint32_t width = 0;
  uint32_t height = 0;
  double scale_factor = 1.0;
  int32_t x = 0;
  int32_t y = 0;
  bool is_main = false;
  bool operator==(const DisplayInfo&) const = default;
};

struct WindowInfo {
  uint32_t id = 0;
  std::string title;
  std::string app_name;
  std::string bundle_id;
  int32_t process_id = 0;
  uint64_t z_order = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t x = 0;
  int32_t y = 0;
  uint32_t display_id = 1;
  double scale_factor = 1.0;
  bool operator==(const WindowInfo&) const = default;
};

// What a recording captured, as kept with its session record. Note the key "type_".
struct CaptureTargetInfo {
  std::string type_;  // "display", "window" or "area"
  uint32_t id = 0;
  std::optional<std::string> app_name;
  std::optional<std::string> title;
  std::optional<std::string> bundle_id;
  bool operator==(const CaptureTargetInfo&) const = default;
};

// The title of an area target: "100,200 640x480" (each value rounded half away from zero).
std::string area_title(double x, double y, double width, double height);

// ---- recorded input (externally tagged: bare text without fields, {"Scroll": {...}} with)

struct MouseMove {
  bool operator==(const MouseMove&) const = default;
};
struct LeftClick {
  bool operator==(const LeftClick&) const = default;
};
struct LeftRelease {
  bool operator==(const LeftRelease&) const = default;
};
struct RightClick {
  bool operator==(const RightClick&) const = default;
};
struct RightRelease {
  bool operator==(const RightRelease&) const = default;
};
struct Scroll {
  double delta_x = 0;
  double delta_y = 0;
  bool operator==(const Scroll&) const = default;
};
struct KeyDown {
  uint16_t keycode = 0;  // USB HID keyboard usage ID
  bool operator==(const KeyDown&) const = default;
};
struct KeyUp {
  uint16_t keycode = 0;
  bool operator==(const KeyUp&) const = default;
};
struct InputEventType
    : std::variant<MouseMove, LeftClick, LeftRelease, RightClick, RightRelease, Scroll, KeyDown, KeyUp> {
  using variant::variant;
  bool operator==(const InputEventType&) const = default;
};

struct InputEvent {
  uint64_t timestamp_ns = 0;
  double mouse_x = 0;
  double mouse_y = 0;
  InputEventType event_type;
  bool operator==(const InputEvent&) const = default;
};

enum class CursorType : uint8_t { arrow = 0, hand = 1, ibeam = 2 };

struct FrameEvent {
  uint64_t frame_index = 0;
  double mouse_x = 0;
  double mouse_y = 0;
  CursorType cursor_type = CursorType::arrow;
  bool operator==(const FrameEvent&) const = default;
};

struct RecordingMetadata {
  uint64_t start_time_ns = 0;
  uint32_t screen_width = 0;
  uint32_t screen_height = 0;
  uint32_t frame_rate = 0;
  std::optional<CaptureTargetInfo> capture_target;  // key left out when none
  double scale_factor = 1.0;
  double display_origin_x = 0;
  double display_origin_y = 0;
  double display_points_width = 0;
  double display_points_height = 0;
  uint64_t video_start_delay_ns = 0;
  std::optional<double> precise_duration;   // written as null when none
  std::optional<uint64_t> first_frame_pts;  // key left out when none
  // Shares of the take's frame ticks (0..1): ticks the encoder was too slow for (they show the frame before),
  // and frames that repeat the image before as nothing newer had been captured. Keys left out when none
  // (recordings made before they were counted).
  std::optional<double> dropped_frame_share;
  std::optional<double> repeated_frame_share;
  std::vector<InputEvent> events;
  std::vector<FrameEvent> frame_events;
  bool operator==(const RecordingMetadata&) const = default;
};

}  // namespace pv::records

// ---- JSON forms

namespace pv::json {

template <>
struct Record<records::CaptureDisplay> {
  static constexpr std::string_view name = "Display";
  static constexpr auto fields = std::tuple{required("display_id", &records::CaptureDisplay::display_id)};
};
template <>
struct Record<records::CaptureWindow> {
  static constexpr std::string_view name = "Window";
  static constexpr auto fields = std::tuple{required("window_id", &records::CaptureWindow::window_id)};
};
template <>
struct Record<records::CaptureArea> {
  using T = records::CaptureArea;
  static constexpr std::string_view name = "Area";
  static constexpr auto fields =
      std::tuple{required("display_id", &T::display_id), required("x", &T::x), required("y", &T::y),
                 required("width", &T::width), required("height", &T::height)};
};
template <>
struct Tagged<records::CaptureTargetConfig> {
  static constexpr std::string_view name = "CaptureTargetConfig";
  static constexpr std::string_view tag = "type";
  static constexpr std::array variants{VariantName{"display", "Display"}, VariantName{"window", "Window"},
                                       VariantName{"area", "Area"}};
};

template <>
struct Record<records::RecordingConfig> {
  using T = records::RecordingConfig;
  static constexpr std::string_view name = "RecordingConfig";
  static constexpr auto fields = std::tuple{
      required("output_dir", &T::output_dir),
      required("frame_rate", &T::frame_rate),
      optional("target", &T::target),
      optional("display_id", &T::display_id),
      defaulted("show_cursor", &T::show_cursor),
      defaulted("hide_desktop_icons", &T::hide_desktop_icons),
      defaulted("mic_enabled", &T::mic_enabled),
      defaulted("audio_enabled", &T::audio_enabled),
  };
};

template <>
struct Record<records::RecordingStatus> {
  using T = records::RecordingStatus;
  static constexpr std::string_view name = "RecordingStatus";
  static constexpr auto fields = std::tuple{
      required("is_recording", &T::is_recording),
      required("is_paused", &T::is_paused),
      required("elapsed_ms", &T::elapsed_ms),
      required("screen_width", &T::screen_width),
      required("screen_height", &T::screen_height),
      optional("output_dir", &T::output_dir),
      optional("capture_failure", &T::capture_failure).omitted_when_none(),
      optional("encoder_overloaded", &T::encoder_overloaded).omitted_when_none(),
      optional("input_unavailable", &T::input_unavailable).omitted_when_none(),
  };
};

template <>
struct Record<records::PermissionStatus> {
  using T = records::PermissionStatus;
  static constexpr std::string_view name = "PermissionStatus";
  static constexpr auto fields =
      std::tuple{required("screen_recording", &T::screen_recording), required("accessibility", &T::accessibility)};
};

template <>
struct Record<records::RecordingShortcuts> {
  using T = records::RecordingShortcuts;
  static constexpr std::string_view name = "RecordingShortcuts";
  static constexpr auto fields = std::tuple{required("pause_resume", &T::pause_resume), required("stop", &T::stop)};
};

template <>
struct Record<records::DisplayInfo> {
  using T = records::DisplayInfo;
  static constexpr std::string_view name = "DisplayInfo";
  static constexpr auto fields = std::tuple{
      required("id", &T::id),
      required("name", &T::name),
      required("width", &T::width),
      required("height", &T::height),
      required("scale_factor", &T::scale_factor),
      required("x", &T::x),
      required("y", &T::y),
      required("is_main", &T::is_main),
  };
};

template <>
struct Record<records::WindowInfo> {
  using T = records::WindowInfo;
  static constexpr std::string_view name = "WindowInfo";
  static constexpr auto fields = std::tuple{
      required("id", &T::id),
      required("title", &T::title),
      required("app_name", &T::app_name),
      required("bundle_id", &T::bundle_id),
      required("process_id", &T::process_id),
      required("z_order", &T::z_order),
      required("width", &T::width),
      required("height", &T::height),
      required("x", &T::x),
      required("y", &T::y),
      required("display_id", &T::display_id),
      required("scale_factor", &T::scale_factor),
  };
};

template <>
struct Record<records::CaptureTargetInfo> {
  using T = records::CaptureTargetInfo;
  static constexpr std::string_view name = "CaptureTargetInfo";
  static constexpr auto fields = std::tuple{
      required("type_", &T::type_),
      required("id", &T::id),
      optional("app_name", &T::app_name).omitted_when_none(),
      optional("title", &T::title).omitted_when_none(),
      optional("bundle_id", &T::bundle_id).omitted_when_none(),
  };
};

#define PV_UNIT_VARIANT(Type)                       \
  template <>                                       \
  struct Record<records::Type> {                    \
    static constexpr std::string_view name = #Type; \
    static constexpr std::tuple<> fields{};         \
  }
PV_UNIT_VARIANT(MouseMove);
PV_UNIT_VARIANT(LeftClick);
PV_UNIT_VARIANT(LeftRelease);
PV_UNIT_VARIANT(RightClick);
PV_UNIT_VARIANT(RightRelease);
#undef PV_UNIT_VARIANT

template <>
struct Record<records::Scroll> {
  static constexpr std::string_view name = "Scroll";
  static constexpr auto fields =
      std::tuple{required("delta_x", &records::Scroll::delta_x), required("delta_y", &records::Scroll::delta_y)};
};
template <>
struct Record<records::KeyDown> {
  static constexpr std::string_view name = "KeyDown";
  static constexpr auto fields = std::tuple{required("keycode", &records::KeyDown::keycode)};
};
template <>
struct Record<records::KeyUp> {
  static constexpr std::string_view name = "KeyUp";
  static constexpr auto fields = std::tuple{required("keycode", &records::KeyUp::keycode)};
};
template <>
struct Tagged<records::InputEventType> {
  static constexpr std::string_view name = "InputEventType";
  static constexpr std::string_view tag = "";
  static constexpr std::array variants{
      VariantName{"MouseMove", "MouseMove"},       VariantName{"LeftClick", "LeftClick"},
      VariantName{"LeftRelease", "LeftRelease"},   VariantName{"RightClick", "RightClick"},
      VariantName{"RightRelease", "RightRelease"}, VariantName{"Scroll", "Scroll"},
      VariantName{"KeyDown", "KeyDown"},           VariantName{"KeyUp", "KeyUp"},
  };
};

template <>
struct Record<records::InputEvent> {
  using T = records::InputEvent;
  static constexpr std::string_view name = "InputEvent";
  static constexpr auto fields =
      std::tuple{required("timestamp_ns", &T::timestamp_ns), required("mouse_x", &T::mouse_x),
                 required("mouse_y", &T::mouse_y), required("event_type", &T::event_type)};
};

template <>
struct Enum<records::CursorType> {
  static constexpr std::string_view name = "CursorType";
  static constexpr std::array variants{EnumVariant{"arrow", records::CursorType::arrow},
                                       EnumVariant{"hand", records::CursorType::hand},
                                       EnumVariant{"ibeam", records::CursorType::ibeam}};
};

template <>
struct Record<records::FrameEvent> {
  using T = records::FrameEvent;
  static constexpr std::string_view name = "FrameEvent";
  static constexpr auto fields = std::tuple{required("frame_index", &T::frame_index), required("mouse_x", &T::mouse_x),
                                            required("mouse_y", &T::mouse_y), required("cursor_type", &T::cursor_type)};
};

template <>
struct Record<records::RecordingMetadata> {
  using T = records::RecordingMetadata;
  static constexpr std::string_view name = "RecordingMetadata";
  static constexpr auto fields = std::tuple{
      required("start_time_ns", &T::start_time_ns),
      required("screen_width", &T::screen_width),
      required("screen_height", &T::screen_height),
      required("frame_rate", &T::frame_rate),
      optional("capture_target", &T::capture_target).omitted_when_none(),
      required("scale_factor", &T::scale_factor),
      required("display_origin_x", &T::display_origin_x),
      required("display_origin_y", &T::display_origin_y),
      required("display_points_width", &T::display_points_width),
      required("display_points_height", &T::display_points_height),
      required("video_start_delay_ns", &T::video_start_delay_ns),
      optional("precise_duration", &T::precise_duration),
      optional("first_frame_pts", &T::first_frame_pts).omitted_when_none(),
      optional("dropped_frame_share", &T::dropped_frame_share).omitted_when_none(),
      optional("repeated_frame_share", &T::repeated_frame_share).omitted_when_none(),
      required("events", &T::events),
      required("frame_events", &T::frame_events),
  };
};

}  // namespace pv::json
