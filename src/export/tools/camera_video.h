#pragma once
// Which camera recording the render loop decodes. A camera recording delivered as WebM is transcoded once into
// an H.264 MP4 beside it (the cache, keyed by modification time, reused by later exports); with no usable
// recording the camera overlay is switched off for this export instead of failing it.
//
// Threads: runs on the export command's own task before rendering and blocks it while a transcode runs.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "export/cancel_flag.h"
#include "records/export_style.h"

namespace pv::export_tools {

inline constexpr const char* transcoded_camera_name = "camera_transcoded.mp4";
inline constexpr const char* transcode_work_name = "camera.mp4";

// The three candidate files, all in the project folder.
struct CameraFiles {
  std::filesystem::path direct;      // raw_camera.mp4
  std::filesystem::path webm;        // raw_camera.webm
  std::filesystem::path transcoded;  // camera_transcoded.mp4
};
CameraFiles camera_files_in(const std::filesystem::path& project_dir);

// A readable regular file (not a folder, not a link) with at least one byte.
bool is_non_empty_camera_file(const std::filesystem::path& path);

// The transcode's arguments, without the program. Odd sides are cropped to even ones: the H.264 encoder
// refuses odd frame sizes, and a camera of odd size must not fail the whole export.
std::vector<std::string> camera_transcode_arguments(const std::filesystem::path& webm,
                                                    const std::filesystem::path& output);

// nullopt: no camera for this export (the overlay was off, or has been switched off in `style`).
Result<std::optional<std::filesystem::path>> prepare_camera_video(records::ExportStyleConfig& style,
                                                                  const CameraFiles& files,
                                                                  const ExportCancelFlag& cancel);

}  // namespace pv::export_tools
