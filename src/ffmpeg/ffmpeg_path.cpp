#include "ffmpeg/ffmpeg_path.h"

#include <spdlog/spdlog.h>

#include <mutex>
#include <system_error>

namespace pv::ffmpeg {
namespace {

std::optional<std::filesystem::path> running_program_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || path.empty()) return std::nullopt;
  return path;
}

}  // namespace

std::filesystem::path locate_ffmpeg(const std::optional<std::filesystem::path>& program_path) {
  if (program_path && program_path->has_parent_path()) {
    auto candidate = program_path->parent_path() / bundled_ffmpeg_name;
    std::error_code ec;
    // Only whether an entry exists counts, not its type: a folder of that name is still taken.
    auto status = std::filesystem::symlink_status(candidate, ec);
    if (!ec && std::filesystem::exists(status)) {
      spdlog::info("Using bundled FFmpeg: {}", candidate.string());
      return candidate;
    }
  }
  spdlog::info("Bundled FFmpeg not found, using system PATH");
  return "ffmpeg";
}

const std::filesystem::path& ffmpeg_path() {
  static std::once_flag once;
  static std::filesystem::path path;
  std::call_once(once, [] { path = locate_ffmpeg(running_program_path()); });
  return path;
}

}  // namespace pv::ffmpeg
