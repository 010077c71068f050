#include "export/rules/shortcut_tracks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "export/rules/saturating.h"

namespace pv::export_rules {
namespace {

constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();
// Stamps written in a unit 125/3 times too small or too large (the two clocks a recorder may have used)
// show as a ratio of about 41.7 between the largest stamp and the base.
constexpr double kUnitRatio = 125.0 / 3.0;
constexpr double kUnitRatioLow = 40.0;
constexpr double kUnitRatioHigh = 43.0;

uint64_t saturating_add(uint64_t a, uint64_t b) { return a > kU64Max - b ? kU64Max : a + b; }

constexpr std::string_view kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                         "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
constexpr std::string_view kDigits[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
constexpr std::string_view kFunctionKeys[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                              "F7", "F8", "F9", "F10", "F11", "F12"};

}  // namespace

std::optional<std::string_view> key_name_for_code(uint16_t code) {
  if (code >= 0x04 && code <= 0x1D) return kLetters[code - 0x04];
  if (code >= 0x1E && code <= 0x26) return kDigits[code - 0x1E];
  if (code >= 0x3A && code <= 0x45) return kFunctionKeys[code - 0x3A];
  for (const ModifierEntry& m : kModifierTable) {
    if (code == m.left || code == m.right) return m.name;
  }
  switch (code) {
    case 0x27:
      return "0";
    case 0x28:
      return "ENTER";
    case 0x29:
      return "ESC";
    case 0x2A:
      return "DELETE";
    case 0x2B:
      return "TAB";
    case 0x2C:
      return "SPACE";
    case 0x2D:
      return "-";
    case 0x2E:
      return "=";
    case 0x2F:
      return "[";
    case 0x30:
      return "]";
    case 0x31:
      return "\\";
    case 0x33:
      return ";";
    case 0x34:
      return "'";
    case 0x35:
      return "`";
    case 0x36:
      return ",";
    case 0x37:
      return ".";
    case 0x38:
      return "/";
    case 0x49:
      return "INSERT";
    case 0x4A:
      return "HOME";
    case 0x4B:
      return "PAGE UP";
    case 0x4C:
      return "FORWARD DELETE";
    case 0x4D:
      return "END";
    case 0x4E:
      return "PAGE DOWN";
    case 0x4F:
      return "RIGHT";
    case 0x50:
      return "LEFT";
    case 0x51:
      return "DOWN";
    case 0x52:
      return "UP";
    default:
      return std::nullopt;
  }
}

std::vector<std::string_view> held_modifier_names(const std::array<ModifierEntry, 4>& table,
                                                  const std::set<uint16_t>& held) {
  std::vector<std::string_view> names;
  for (const ModifierEntry& m : table) {
    if (held.count(m.left) || held.count(m.right)) names.push_back(m.name);
  }
  return names;
}

InputOverlayTracks format_shortcut_label(const RecordingMetadata& metadata) {
  using namespace records;
  const uint64_t duration_ns =
      metadata.precise_duration
          ? saturating_u64(std::ceil(std::fmax(*metadata.precise_duration, 0.0) * kNanosPerSecond))
          : 0;
  uint64_t t_max = 0;
  uint64_t t_min = 0;
  if (!metadata.events.empty()) {
    const auto [lo, hi] =
        std::minmax_element(metadata.events.begin(), metadata.events.end(),
                            [](const InputEvent& a, const InputEvent& b) { return a.timestamp_ns < b.timestamp_ns; });
    t_min = lo->timestamp_ns;
    t_max = hi->timestamp_ns;
  }
  const bool rebase =
      metadata.first_frame_pts.has_value() || (duration_ns != 0 && saturating_add(duration_ns, 1'000'000'000) < t_max);
  const uint64_t base = metadata.first_frame_pts.value_or(t_min);
  const double ratio = rebase && base != 0 ? static_cast<double>(t_max) / static_cast<double>(base) : 0.0;
  const bool base_times_ten_fits = base <= kU64Max / 10;
  const bool unit_switch = ratio >= kUnitRatioLow && ratio < kUnitRatioHigh && base_times_ten_fits;

  const float s = static_cast<float>(std::fmax(metadata.scale_factor, 0.001));
  const float width = metadata.display_points_width > 0
                          ? static_cast<float>(metadata.display_points_width)
                          : static_cast<float>(std::max<uint32_t>(metadata.screen_width, 1)) / s;
  const float height = metadata.display_points_height > 0
                           ? static_cast<float>(metadata.display_points_height)
                           : static_cast<float>(std::max<uint32_t>(metadata.screen_height, 1)) / s;
  const float origin_x = static_cast<float>(metadata.display_origin_x);
  const float origin_y = static_cast<float>(metadata.display_origin_y);

  std::vector<InputEvent> events = metadata.events;
  std::stable_sort(events.begin(), events.end(),
                   [](const InputEvent& a, const InputEvent& b) { return a.timestamp_ns < b.timestamp_ns; });

  InputOverlayTracks tracks;
  std::set<uint16_t> held;
  for (const InputEvent& e : events) {
    uint64_t stamp = e.timestamp_ns;
    if (rebase) {
      if (unit_switch && stamp > base * 10) {
        stamp = saturating_u64(static_cast<double>(stamp) / kUnitRatio);
      } else if (stamp != 0) {
        const double back = static_cast<double>(base) / static_cast<double>(stamp);
        if (back >= kUnitRatioLow && back < kUnitRatioHigh)
          stamp = saturating_u64(static_cast<double>(stamp) * kUnitRatio);
      }
      stamp = stamp < base ? 0 : stamp - base;
    }
    const double time = static_cast<double>(stamp) / kNanosPerSecond;

    const InputEventType& type = e.event_type;
    if (std::holds_alternative<LeftClick>(type) || std::holds_alternative<RightClick>(type)) {
      tracks.clicks.push_back({time, (static_cast<float>(e.mouse_x) - origin_x) / width,
                               (static_cast<float>(e.mouse_y) - origin_y) / height,
                               std::holds_alternative<RightClick>(type)});
    } else if (const auto* down = std::get_if<KeyDown>(&type)) {
      if (is_modifier_code(down->keycode)) {
        held.insert(down->keycode);
        continue;
      }
      const auto key = key_name_for_code(down->keycode);
      if (!key) continue;
      const auto names = held_modifier_names(kModifierTable, held);
      if (names.empty()) continue;
      std::string label;
      for (std::string_view name : names) {
        label += name;
        label += " + ";
      }
      label += *key;
      tracks.shortcuts.push_back({std::move(label), time, time + kShortcutShowSeconds});
    } else if (const auto* up = std::get_if<KeyUp>(&type)) {
      if (is_modifier_code(up->keycode)) held.erase(up->keycode);
    }
  }
  return tracks;
}

OverlayFrameState shortcut_overlay_opacity(const InputOverlayTracks& tracks, double t, bool click_effect,
                                           bool show_shortcuts) {
  OverlayFrameState state;
  if (click_effect && !tracks.clicks.empty()) {
    const auto after = std::upper_bound(tracks.clicks.begin(), tracks.clicks.end(), t,
                                        [](double v, const ClickMark& c) { return v < c.time; });
    if (after != tracks.clicks.begin()) {
      const ClickMark& click = *(after - 1);
      const double age = t - click.time;
      if (age >= 0 && age <= kClickEffectSeconds) {
        state.click_kind = click.right ? ClickKind::right : ClickKind::left;
        state.click_x = click.x;
        state.click_y = click.y;
        state.click_progress = static_cast<float>(age / kClickEffectSeconds);
      }
    }
  }
  if (show_shortcuts && !tracks.shortcuts.empty()) {
    const auto after = std::upper_bound(tracks.shortcuts.begin(), tracks.shortcuts.end(), t,
                                        [](double v, const ShortcutMark& m) { return v < m.start; });
    if (after != tracks.shortcuts.begin()) {
      const ShortcutMark& mark = *(after - 1);
      if (t <= mark.end) {
        state.label = mark.label;
        state.opacity = t <= mark.end - kShortcutFadeSeconds
                            ? 1.0f
                            : static_cast<float>(std::clamp((mark.end - t) * 4.0, 0.0, 1.0));
      }
    }
  }
  return state;
}

}  // namespace pv::export_rules
