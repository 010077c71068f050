#include "export/rules/parity_cases.h"

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "export/rules/camera_state.h"
#include "export/rules/cursor_path.h"
#include "export/rules/motion_blur.h"
#include "export/rules/shortcut_tracks.h"
#include "export/rules/timeline.h"

namespace pv::export_rules {
namespace {

using nlohmann::json;

// Readers of case inputs; a missing key takes the record's default. nlohmann throws on a wrong type, which
// evaluate_parity_case turns into an error.
template <class T>
T get_or(const json& o, const char* key, T fallback) {
  return o.contains(key) && !o.at(key).is_null() ? o.at(key).get<T>() : fallback;
}

const json& list_or_empty(const json& o, const char* key) {
  static const json empty = json::array();
  return o.contains(key) ? o.at(key) : empty;
}

json optional_number(const std::optional<double>& v) { return v ? json(*v) : json(nullptr); }

records::InputEventType event_type_of(const json& j) {
  using namespace records;
  if (j.is_string()) {
    const std::string name = j.get<std::string>();
    if (name == "MouseMove") return MouseMove{};
    if (name == "LeftClick") return LeftClick{};
    if (name == "LeftRelease") return LeftRelease{};
    if (name == "RightClick") return RightClick{};
    if (name == "RightRelease") return RightRelease{};
    throw std::invalid_argument("unknown event type " + name);
  }
  if (j.contains("KeyDown")) return KeyDown{j.at("KeyDown").at("keycode").get<uint16_t>()};
  if (j.contains("KeyUp")) return KeyUp{j.at("KeyUp").at("keycode").get<uint16_t>()};
  if (j.contains("Scroll"))
    return Scroll{j.at("Scroll").at("delta_x").get<double>(), j.at("Scroll").at("delta_y").get<double>()};
  throw std::invalid_argument("unknown event type " + j.dump());
}

// The record's JSON form ("arrow", "hand", "ibeam"), or the shape number.
records::CursorType cursor_type_of(const json& e) {
  if (!e.contains("cursor_type")) return records::CursorType::arrow;
  const json& t = e.at("cursor_type");
  if (t.is_number()) return static_cast<records::CursorType>(t.get<int>());
  const std::string name = t.get<std::string>();
  if (name == "arrow") return records::CursorType::arrow;
  if (name == "hand") return records::CursorType::hand;
  if (name == "ibeam") return records::CursorType::ibeam;
  throw std::invalid_argument("unknown cursor type " + name);
}

std::vector<records::FrameEvent> frame_events_of(const json& list) {
  std::vector<records::FrameEvent> out;
  for (const json& e : list) {
    out.push_back({e.at("frame_index").get<uint64_t>(), e.at("mouse_x").get<double>(), e.at("mouse_y").get<double>(),
                   cursor_type_of(e)});
  }
  return out;
}

records::RecordingMetadata metadata_of(const json& m) {
  records::RecordingMetadata md;
  md.start_time_ns = get_or<uint64_t>(m, "start_time_ns", 0);
  md.screen_width = get_or<uint32_t>(m, "screen_width", 0);
  md.screen_height = get_or<uint32_t>(m, "screen_height", 0);
  md.frame_rate = get_or<uint32_t>(m, "frame_rate", 0);
  md.scale_factor = get_or<double>(m, "scale_factor", 1.0);
  md.display_origin_x = get_or<double>(m, "display_origin_x", 0);
  md.display_origin_y = get_or<double>(m, "display_origin_y", 0);
  md.display_points_width = get_or<double>(m, "display_points_width", 0);
  md.display_points_height = get_or<double>(m, "display_points_height", 0);
  if (m.contains("precise_duration") && !m.at("precise_duration").is_null()) {
    md.precise_duration = m.at("precise_duration").get<double>();
  }
  if (m.contains("first_frame_pts") && !m.at("first_frame_pts").is_null()) {
    md.first_frame_pts = m.at("first_frame_pts").get<uint64_t>();
  }
  for (const json& e : list_or_empty(m, "events")) {
    md.events.push_back({e.at("timestamp_ns").get<uint64_t>(), get_or<double>(e, "mouse_x", 0),
                         get_or<double>(e, "mouse_y", 0), event_type_of(e.at("event_type"))});
  }
  md.frame_events = frame_events_of(list_or_empty(m, "frame_events"));
  return md;
}

ZoomState zoom_of(const json& z) {
  return {get_or<float>(z, "scale", 1.0f), get_or<float>(z, "offset_x", 0.5f), get_or<float>(z, "offset_y", 0.5f)};
}

json timeline_case(const json& in) {
  std::vector<ExportStudioRemovedSegment> removed;
  for (const json& r : list_or_empty(in, "removed"))
    removed.push_back({r.at("start").get<double>(), r.at("end").get<double>()});
  std::vector<ExportStudioSpeedSegment> speed;
  for (const json& s : list_or_empty(in, "speed")) {
    speed.push_back({s.at("start").get<double>(), s.at("end").get<double>(), s.at("rate").get<double>()});
  }
  const Timeline t =
      build_export_timeline(in.at("trim_start").get<double>(), in.at("trim_end").get<double>(), removed, speed);
  json out;
  out["segments"] = json::array();
  for (const TimelineSegment& s : t)
    out["segments"].push_back({{"start", s.start}, {"end", s.end}, {"speed", s.speed}});
  out["duration"] = timeline_duration(t);
  out["frames"] = timeline_frame_count(t, get_or<double>(in, "frame_rate", 60));
  out["source_time_at"] = json::array();
  for (const json& v : list_or_empty(in, "output_times"))
    out["source_time_at"].push_back(optional_number(source_time_at(v.get<double>(), t)));
  out["output_time_of"] = json::array();
  for (const json& v : list_or_empty(in, "source_times"))
    out["output_time_of"].push_back(optional_number(output_time_of(v.get<double>(), t)));
  return out;
}

json sample_json(const SmoothedCursorSample& s) {
  return {{"frame_index", s.frame_index}, {"x", s.x}, {"y", s.y}, {"opacity", s.opacity}, {"shape", s.shape}};
}

json smooth_case(const json& in) {
  const auto path = smooth_cursor_path(frame_events_of(in.at("frame_events")), in.at("frame_rate").get<uint32_t>(),
                                       in.at("smoothing").get<float>(), get_or<bool>(in, "hide_when_idle", false));
  json out;
  out["samples"] = json::array();
  if (in.contains("report_frames")) {
    // Only the samples of these frames, for long paths.
    std::set<uint64_t> wanted;
    for (const json& f : in.at("report_frames")) wanted.insert(f.get<uint64_t>());
    for (const auto& s : path) {
      if (wanted.count(s.frame_index)) out["samples"].push_back(sample_json(s));
    }
  } else {
    for (const auto& s : path) out["samples"].push_back(sample_json(s));
  }
  return out;
}

json cursor_state_case(const json& in) {
  const records::RecordingMetadata md = metadata_of(in.at("metadata"));
  const auto path = smooth_cursor_path(md.frame_events, md.frame_rate, get_or<float>(in, "smoothing", 0.0f),
                                       get_or<bool>(in, "hide_when_idle", false));
  json out;
  out["states"] = json::array();
  for (const json& q : in.at("queries")) {
    const CursorState c = cursor_state_at(md, path, q.at("t").get<double>(), get_or<uint64_t>(q, "k", 0),
                                          get_or<int32_t>(q, "offset_ms", 0));
    out["states"].push_back({{"x", c.x}, {"y", c.y}, {"shape", c.shape}, {"opacity", c.opacity}});
  }
  return out;
}

json camera_case(const json& in) {
  std::vector<CameraPathSample> path;
  for (const json& s : list_or_empty(in, "path")) {
    path.push_back({s.at("timestamp").get<double>(), s.at("zoom").get<double>(), s.at("x").get<double>(),
                    s.at("y").get<double>()});
  }
  json out;
  out["states"] = json::array();
  for (const json& t : in.at("times")) {
    const ZoomState z = camera_state_at(t.get<double>(), path);
    out["states"].push_back({{"scale", z.scale}, {"offset_x", z.offset_x}, {"offset_y", z.offset_y}});
  }
  return out;
}

json tracks_json(const InputOverlayTracks& tracks) {
  json out;
  out["clicks"] = json::array();
  for (const ClickMark& c : tracks.clicks)
    out["clicks"].push_back({{"time", c.time}, {"x", c.x}, {"y", c.y}, {"right", c.right}});
  out["shortcuts"] = json::array();
  for (const ShortcutMark& s : tracks.shortcuts)
    out["shortcuts"].push_back({{"label", s.label}, {"start", s.start}, {"end", s.end}});
  return out;
}

json tracks_case(const json& in) { return tracks_json(format_shortcut_label(metadata_of(in.at("metadata")))); }

json overlay_case(const json& in) {
  const InputOverlayTracks tracks = format_shortcut_label(metadata_of(in.at("metadata")));
  json out;
  out["frames"] = json::array();
  for (const json& t : in.at("times")) {
    const OverlayFrameState f = shortcut_overlay_opacity(
        tracks, t.get<double>(), get_or<bool>(in, "click_effect", true), get_or<bool>(in, "show_shortcuts", true));
    out["frames"].push_back({{"label", f.label ? json(std::string(*f.label)) : json(nullptr)},
                             {"opacity", f.label ? f.opacity : 0.0f},
                             {"click_kind", static_cast<int>(f.click_kind)},
                             {"click_progress", f.click_progress},
                             {"click_x", f.click_x},
                             {"click_y", f.click_y}});
  }
  return out;
}

json key_names_case(const json& in) {
  json out;
  out["names"] = json::array();
  for (const json& c : in.at("codes")) {
    const auto name = key_name_for_code(c.get<uint16_t>());
    out["names"].push_back(name ? json(std::string(*name)) : json(nullptr));
  }
  return out;
}

json held_modifiers_case(const json& in) {
  std::set<uint16_t> held;
  for (const json& c : in.at("held")) held.insert(c.get<uint16_t>());
  json out;
  out["names"] = json::array();
  for (std::string_view n : held_modifier_names(kModifierTable, held)) out["names"].push_back(std::string(n));
  return out;
}

json zoom_motion_case(const json& in) {
  const ZoomMotion m =
      zoom_motion_blur(zoom_of(in.at("current")), zoom_of(in.at("previous")), get_or<bool>(in, "enabled", true));
  return {{"ratio", m.ratio}, {"x", m.x}, {"y", m.y}};
}

json cursor_motion_case(const json& in) {
  const json& c = in.at("current");
  const json& p = in.at("previous");
  const float cx = c.at(0).get<float>(), cy = c.at(1).get<float>(), px = p.at(0).get<float>(),
              py = p.at(1).get<float>();
  const float fps = in.at("fps").get<float>();
  const float strength = in.at("strength").get<float>();
  const CursorMotion m = cursor_motion_blur(cx, cy, px, py, fps, strength);
  return {{"k", cursor_motion_factor(cx, cy, px, py, fps, strength)}, {"x", m.x}, {"y", m.y}};
}

const std::map<std::string, std::function<json(const json&)>, std::less<>>& rules() {
  static const std::map<std::string, std::function<json(const json&)>, std::less<>> table{
      {"timeline", timeline_case},
      {"smooth_cursor_path", smooth_case},
      {"cursor_state_at", cursor_state_case},
      {"camera_state_at", camera_case},
      {"format_shortcut_label", tracks_case},
      {"shortcut_overlay_opacity", overlay_case},
      {"key_name_for_code", key_names_case},
      {"held_modifier_names", held_modifiers_case},
      {"zoom_motion_blur", zoom_motion_case},
      {"cursor_motion_blur", cursor_motion_case},
  };
  return table;
}

void mismatch_at(const json& expected, const json& actual, const std::string& where, std::string& out) {
  if (!out.empty()) return;
  const std::string at = where.empty() ? "value" : where;
  if (expected.is_number() && actual.is_number()) {
    const double e = expected.get<double>();
    const double a = actual.get<double>();
    if (!(std::abs(a - e) <= kParityTolerance * std::fmax(1.0, std::abs(e)))) {
      std::ostringstream s;
      s.precision(17);
      s << at << ": " << a << " != " << e;
      out = s.str();
    }
    return;
  }
  if (expected.is_object() && actual.is_object()) {
    for (const auto& [key, value] : expected.items()) {
      const std::string next = where.empty() ? key : where + "." + key;
      if (!actual.contains(key)) {
        out = next + ": missing";
        return;
      }
      mismatch_at(value, actual.at(key), next, out);
    }
    return;
  }
  if (expected.is_array() && actual.is_array()) {
    if (expected.size() != actual.size()) {
      out = at + ": " + std::to_string(actual.size()) + " items != " + std::to_string(expected.size());
      return;
    }
    for (size_t i = 0; i < expected.size(); ++i)
      mismatch_at(expected[i], actual[i], at + "[" + std::to_string(i) + "]", out);
    return;
  }
  if (expected != actual) out = at + ": " + actual.dump() + " != " + expected.dump();
}

}  // namespace

Result<json> evaluate_parity_case(std::string_view fn, const json& input) {
  const auto rule = rules().find(fn);
  if (rule == rules().end()) return Error("unknown rule \"" + std::string(fn) + "\"");
  try {
    return rule->second(input);
  } catch (const std::exception& e) {
    return Error(std::string("malformed input: ") + e.what());
  }
}

std::string parity_mismatch(const json& expected, const json& actual) {
  std::string out;
  mismatch_at(expected, actual, "", out);
  return out;
}

}  // namespace pv::export_rules
