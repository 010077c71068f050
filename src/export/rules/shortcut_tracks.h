#pragma once
// The click and shortcut-label tracks of a recording, built once per export from its input events, and what
// of them a frame shows. The render loop, the click sounds and the editor's preview all read them.
// Pure functions; callable from any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "records/recording.h"

namespace pv::export_rules {

using records::RecordingMetadata;

struct ClickMark {
  double time = 0;  // source seconds
  float x = 0;      // fraction of the recorded display, 0 at its left / top edge
  float y = 0;
  bool right = false;
  bool operator==(const ClickMark&) const = default;
};

struct ShortcutMark {
  std::string label;  // "CTRL + SHIFT + S"
  double start = 0;   // source seconds
  double end = 0;     // start + kShortcutShowSeconds
  bool operator==(const ShortcutMark&) const = default;
};

struct InputOverlayTracks {
  std::vector<ClickMark> clicks;        // in time order
  std::vector<ShortcutMark> shortcuts;  // in time order
  bool operator==(const InputOverlayTracks&) const = default;
};

enum class ClickKind : uint8_t { left = 0, right = 1, none = 2 };

// What one frame shows; label points into the tracks it was computed from.
struct OverlayFrameState {
  std::optional<std::string_view> label;
  float opacity = 0;
  float click_x = 0;
  float click_y = 0;
  float click_progress = 0;
  ClickKind click_kind = ClickKind::none;
};

inline constexpr double kClickEffectSeconds = 0.45;
inline constexpr double kShortcutShowSeconds = 1.25;
inline constexpr double kShortcutFadeSeconds = 0.25;

// The modifiers in the order a label names them, each with its left and right keyboard usage code.
struct ModifierEntry {
  std::string_view name;
  uint16_t left;
  uint16_t right;
};
inline constexpr std::array<ModifierEntry, 4> kModifierTable{{
    {"CTRL", 0xE0, 0xE4},
    {"SHIFT", 0xE1, 0xE5},
    {"ALT", 0xE2, 0xE6},
    {"CMD", 0xE3, 0xE7},
}};

inline bool is_modifier_code(uint16_t code) { return code >= 0xE0 && code <= 0xE7; }

// The label name of a USB HID keyboard usage, or nothing for a key that is never shown.
std::optional<std::string_view> key_name_for_code(uint16_t code);

// The names of the table's entries with either code held, in table order (not press order).
std::vector<std::string_view> held_modifier_names(const std::array<ModifierEntry, 4>& table,
                                                  const std::set<uint16_t>& held);

// Clicks and shortcut labels of the recording in source seconds. Event stamps are rebased to the first frame
// (or, for stamps that are not relative to the recording, to the earliest event); earlier events get time 0.
InputOverlayTracks format_shortcut_label(const RecordingMetadata& metadata);

// The click effect and shortcut label visible at source time t; allocation-free.
OverlayFrameState shortcut_overlay_opacity(const InputOverlayTracks& tracks, double t, bool click_effect,
                                           bool show_shortcuts);

}  // namespace pv::export_rules
