#pragma once
// Reading the Wayland test window's counter back out of a recorded video, and finding the desktop's helpers.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "capture/counter_code.h"
#include "os/process/process.h"
#include "wayland/counter_surface.h"

namespace pv::testing {

// The test desktop's output (wayland_session.sh's default size).
inline constexpr uint32_t kOutputWidth = 640;
inline constexpr uint32_t kOutputHeight = 480;

// The decoded part of each frame: the counter band and its black margin.
inline constexpr uint32_t kBandWidth = 560;
inline constexpr uint32_t kBandHeight = 64;

// A program copied beside the test by run_in_wayland_session.sh.
inline std::string wayland_helper(const char* name) {
  const char* dir = std::getenv("PV_WAYLAND_HELPERS");
  return std::string(dir ? dir : ".") + "/" + name;
}

// The counter of every frame of the video (nothing where it cannot be read), from the top-left band only.
inline std::vector<std::optional<uint32_t>> counters_of(const std::filesystem::path& video) {
  // Frames as stored: ticks the encoder skipped are not filled in again here.
  auto out = os::run({"ffmpeg", "-v", "error", "-i", video.string(), "-fps_mode", "passthrough", "-vf",
                      "crop=" + std::to_string(kBandWidth) + ":" + std::to_string(kBandHeight) + ":0:0", "-f",
                      "rawvideo", "-pix_fmt", "gray", "-"});
  std::vector<std::optional<uint32_t>> counters;
  if (!out) return counters;
  const size_t frame_bytes = size_t{kBandWidth} * kBandHeight;
  const std::string& bytes = out->stdout_text;
  for (size_t at = 0; at + frame_bytes <= bytes.size(); at += frame_bytes) {
    std::vector<uint8_t> grey(bytes.begin() + static_cast<long>(at),
                              bytes.begin() + static_cast<long>(at + frame_bytes));
    counters.push_back(read_counter(grey, kBandWidth, 0, 0, kSurfaceCounterBand));
  }
  return counters;
}

}  // namespace pv::testing
