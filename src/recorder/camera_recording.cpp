#include "recorder/camera_recording.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <mutex>
#include <optional>

#include "common/system_error_text.h"
#include "ffmpeg/ffmpeg_path.h"
#include "recorder/camera_remux.h"
#include "json/json.h"
#include "os/fs/fs.h"
#include "projects/path_rules.h"

namespace pv::recorder {
namespace {

// The camera recording begun and neither finalised nor discarded yet (one camera window, so one at most).
struct Unfinished {
  std::mutex mutex;
  std::optional<std::pair<std::string, std::string>> recording;  // output_dir, container; guarded by mutex
};
Unfinished& unfinished() {
  static Unfinished value;
  return value;
}
void set_unfinished(std::optional<std::pair<std::string, std::string>> recording) {
  std::lock_guard lock(unfinished().mutex);
  unfinished().recording = std::move(recording);
}

namespace fs = std::filesystem;

std::string errno_text() { return system_error_text(errno); }

bool visible_ascii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == '\t' || (c >= 0x20 && c < 0x7f); });
}

// Checks UTF-8 well-formedness; answers the offset of the first bad sequence.
std::optional<size_t> invalid_utf8_at(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return i;
    uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < len; ++k) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return i;
      cp = (cp << 6) | (d & 0x3F);
    }
    static constexpr uint32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < min_for_len[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
    i += len;
  }
  return std::nullopt;
}

double finite_or_nan(double v) { return std::isfinite(v) ? v : std::nan(""); }
nlohmann::json number(double v) { return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr); }

}  // namespace

Result<fs::path> camera_recording_path(const projects::ProjectsEnv& env, const std::string& output_dir,
                                       const std::string& container) {
  if (container != "mp4" && container != "webm") return Error("Unsupported camera recording container: " + container);
  PV_TRY(auto root, projects::validate_project_path(env, output_dir));
  PV_TRY(auto folder, projects::resolve_project_dir(root, output_dir));
  return projects::resolve_project_resource(root, folder / recording_files::camera_video(container));
}

nlohmann::json camera_layout(const CameraWindowGeometry& window, const desktop::CaptureBounds& area, uint64_t frames,
                             uint32_t frame_rate) {
  double start_seconds = static_cast<double>(elapsed_ms_for(frames, frame_rate)) / 1000.0;
  auto clamp01 = [](double v) { return std::isnan(v) ? v : std::clamp(v, 0.0, 1.0); };
  nlohmann::json layout = nlohmann::json::object();
  layout["enabled"] = true;
  layout["radius"] = number(20.0 / window.width);
  layout["scale"] = number(window.width / area.width);
  layout["start_seconds"] = number(start_seconds);
  layout["x"] = number(finite_or_nan(clamp01((window.left - area.x) / area.width)));
  layout["y"] = number(finite_or_nan(clamp01((window.top - area.y) / area.height)));
  return layout;
}

Status begin_camera_recording(const projects::ProjectsEnv& env, const std::string& output_dir,
                              const std::string& container, RecorderState& state, const CameraWindowLookup& camera,
                              const StopServices& geometry) {
  PV_TRY(auto path, camera_recording_path(env, output_dir, container));
  PV_TRY_STATUS(std::as_const(state).with_slot([&](const std::optional<RecordingSession>& slot) -> Status {
    // The layout describes the running recording; a camera file for another folder must not get its numbers.
    if (!slot || slot->settings.output_dir != path.parent_path()) return ok();
    PV_TRY(auto window, camera());
    if (!window) return ok();
    desktop::CaptureBounds area =
        geometry.target_bounds(slot->settings.target, slot->settings.capture_width, slot->settings.capture_height);
    uint64_t frames = slot->video_stream ? slot->video_stream->frame_count() : 0;
    std::string text = camera_layout(*window, area, frames, slot->settings.frame_rate).dump();
    return os::write_file_durably(path.parent_path() / camera_layout_file_name, text);
  }));
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return Error("Failed to initialize camera recording: " + errno_text());
  set_unfinished(std::make_pair(output_dir, container));
  return ok();
}

Status append_camera_recording_chunk(const projects::ProjectsEnv& env, const std::optional<std::vector<uint8_t>>& body,
                                     const std::map<std::string, std::string>& headers) {
  if (!body) return Error("Camera recording chunk must use a raw binary IPC body");
  auto dir_header = headers.find(camera_dir_header);
  if (dir_header == headers.end()) return Error("Missing camera output directory header");
  if (!visible_ascii(dir_header->second)) {
    return Error("Invalid camera output directory header: failed to convert header to a str");
  }
  auto decoded = decode_base64_url(dir_header->second);
  if (!decoded) return decoded.error().context("Invalid camera output directory encoding");
  if (auto bad = invalid_utf8_at(*decoded)) {
    return Error("Camera output directory is not UTF-8: invalid utf-8 sequence from index " + std::to_string(*bad));
  }
  std::string container = "webm";
  auto container_header = headers.find(camera_container_header);
  if (container_header != headers.end() && visible_ascii(container_header->second)) {
    container = container_header->second;
  }
  PV_TRY(auto path, camera_recording_path(env, *decoded, container));
  std::ofstream file(path, std::ios::binary | std::ios::app);
  if (!file) return Error("Failed to open camera recording: " + errno_text());
  file.write(reinterpret_cast<const char*>(body->data()), static_cast<std::streamsize>(body->size()));
  file.flush();
  if (!file) return Error("Failed to append camera recording chunk: " + errno_text());
  return ok();
}

Result<uint64_t> finalize_camera_recording(const projects::ProjectsEnv& env, const std::string& output_dir,
                                           const std::string& container) {
  PV_TRY(auto path, finish_camera_recording(env, output_dir, container));
  return save_finished_camera_recording(path, container);
}

Result<fs::path> finish_camera_recording(const projects::ProjectsEnv& env, const std::string& output_dir,
                                         const std::string& container) {
  PV_TRY(auto path, camera_recording_path(env, output_dir, container));
  set_unfinished(std::nullopt);
  return path;
}

Result<uint64_t> save_finished_camera_recording(const fs::path& path, const std::string& container) {
  std::error_code ec;
  uint64_t size = fs::file_size(path, ec);
  if (ec) return Error("Failed to finalize camera recording: " + system_error_text(ec));
  if (size == 0) return Error("Camera recording did not produce any data");
  if (container == "mp4") {
    if (Status remuxed = remux_camera_mp4(ffmpeg::ffmpeg_path(), path); !remuxed) {
      spdlog::error("Camera recording kept as recorded: {}", remuxed.error().to_string());
    } else if (uint64_t final_size = fs::file_size(path, ec); !ec) {
      size = final_size;
    }
  }
  spdlog::info("Camera recording saved: {} ({} bytes)", path.string(), size);
  return size;
}

Status discard_camera_recording(const projects::ProjectsEnv& env, const std::string& output_dir,
                                const std::string& container) {
  PV_TRY(auto path, camera_recording_path(env, output_dir, container));
  set_unfinished(std::nullopt);
  std::error_code ec;
  auto status = fs::symlink_status(path, ec);
  if (ec || !fs::exists(status)) return ok();
  if (!fs::remove(path, ec) && ec) return Error("Failed to discard invalid camera recording: " + system_error_text(ec));
  return ok();
}

Status discard_unfinished_camera_recording(const projects::ProjectsEnv& env) {
  std::optional<std::pair<std::string, std::string>> recording;
  {
    std::lock_guard lock(unfinished().mutex);
    recording = unfinished().recording;
  }
  if (!recording) return ok();
  spdlog::warn("Camera window closed during a camera recording; discarding {}", recording->first);
  return discard_camera_recording(env, recording->first, recording->second);
}

Result<nlohmann::json> load_camera_recording_layout(const projects::ProjectsEnv& env, const std::string& output_dir) {
  PV_TRY(auto path, camera_recording_path(env, output_dir, "mp4"));
  fs::path layout = path.parent_path() / camera_layout_file_name;
  std::error_code ec;
  auto status = fs::status(layout, ec);
  if (ec || !fs::exists(status)) return nlohmann::json(nullptr);
  PV_TRY(std::string text, os::read_file(layout));
  // The editor shows this text for a broken file: which file, and the reader's line and column.
  auto parsed = json::from_text<nlohmann::json>(text);
  if (!parsed)
    return Error("The camera layout " + layout.string() + " is not valid JSON: " + parsed.error().to_string());
  return parsed;
}

Result<std::string> decode_base64_url(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
  };
  if (text.size() % 4 == 1) return Error("Invalid input length.");
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    int v = value(text[i]);
    if (v < 0)
      return Error("Invalid symbol " + std::to_string(static_cast<unsigned char>(text[i])) + ", offset " +
                   std::to_string(i) + ".");
    bits = (bits << 6) | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  if ((bits & ((1u << count) - 1)) != 0) {
    return Error("Invalid last symbol " + std::to_string(static_cast<unsigned char>(text.back())) + ", offset " +
                 std::to_string(text.size() - 1) + ".");
  }
  return out;
}

}  // namespace pv::recorder
