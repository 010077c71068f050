#pragma once
// The camera recording that the front end makes in the camera window and streams here chunk by chunk: the file
// raw_camera.mp4 or raw_camera.webm beside the screen recording, and camera_recording.json, where the camera
// window sat on the recorded area and when it started on the recording's media time line. The stream is stored
// as it arrives, never decoded.
//
// Threads: begin, append and discard run on the command thread, so the appends to one file follow the order of
// the calls; no file stays open between calls. begin_camera_recording reads the session in one step on the
// recorder state's slot. finalize_camera_recording comes in two steps: the quick first one on the command
// thread, the remux on any thread, as it can take seconds.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "common/recording_files.h"
#include "projects/projects_env.h"
#include "recorder/recording_session.h"

namespace pv::recorder {

inline constexpr const char* camera_layout_file_name = recording_files::camera_layout;
inline constexpr const char* camera_dir_header = "x-vireoscope-output-dir";
inline constexpr const char* camera_container_header = "x-vireoscope-container";

// The camera window's client area in physical desktop pixels.
struct CameraWindowGeometry {
  double left = 0;
  double top = 0;
  double width = 0;
};
// The camera window, or nothing when none is open.
using CameraWindowLookup = std::function<Result<std::optional<CameraWindowGeometry>>()>;

// The camera file of a recording folder, after the container and the project path rules.
Result<std::filesystem::path> camera_recording_path(const projects::ProjectsEnv& env, const std::string& output_dir,
                                                    const std::string& container);

// The layout object (keys sorted, non-finite values null).
nlohmann::json camera_layout(const CameraWindowGeometry& window, const desktop::CaptureBounds& area, uint64_t frames,
                             uint32_t frame_rate);

// Empties or creates the camera file; while the folder's own recording runs and the camera window is open, the
// layout is written first.
Status begin_camera_recording(const projects::ProjectsEnv& env, const std::string& output_dir,
                              const std::string& container, RecorderState& state, const CameraWindowLookup& camera,
                              const StopServices& geometry);

// The body must be raw bytes; the folder comes base64url-encoded (no padding) in a header.
Status append_camera_recording_chunk(const projects::ProjectsEnv& env, const std::optional<std::vector<uint8_t>>& body,
                                     const std::map<std::string, std::string>& headers);

// The camera file's size; an empty file is an error. Both steps below, one after the other.
Result<uint64_t> finalize_camera_recording(const projects::ProjectsEnv& env, const std::string& output_dir,
                                           const std::string& container);
// Finalising, first step: the camera file, after the path rules. From here on the recording counts as finished,
// so a camera window closing while the second step runs leaves the file alone.
Result<std::filesystem::path> finish_camera_recording(const projects::ProjectsEnv& env, const std::string& output_dir,
                                                      const std::string& container);
// Finalising, second step: the size check and, for MP4, the remux into an ordinary file; answers the final size.
Result<uint64_t> save_finished_camera_recording(const std::filesystem::path& path, const std::string& container);
Status discard_camera_recording(const projects::ProjectsEnv& env, const std::string& output_dir,
                                const std::string& container);
// The layout as stored, or null when the folder has none.
// The camera window went away with a camera recording begun and not finalised: its partial file is removed,
// so nothing half-written reaches the editor or the export. Nothing to do otherwise.
Status discard_unfinished_camera_recording(const projects::ProjectsEnv& env);

Result<nlohmann::json> load_camera_recording_layout(const projects::ProjectsEnv& env, const std::string& output_dir);

// URL-safe base64 without padding; '=' and any other character outside the alphabet are refused.
Result<std::string> decode_base64_url(const std::string& text);

}  // namespace pv::recorder
