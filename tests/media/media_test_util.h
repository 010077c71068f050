#pragma once
// Helpers of the media integration tests: synthetic frames, ffprobe fields, decoded pixels from the real ffmpeg.

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "os/gpu/gpu.h"
#include "os/process/process.h"

namespace pv::testing {

struct Bgra {
  uint8_t b, g, r;
};

// Four solid quadrants (red, green, blue, grey) with a bar whose position moves with the frame index.
inline void paint_test_frame(os::gpu::Texture2D& t, uint64_t index) {
  const auto& d = t.desc();
  auto px = t.pixels(0);
  static constexpr Bgra quadrant[4] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {128, 128, 128}};
  uint32_t bar = static_cast<uint32_t>(index * 16 % d.width);
  for (uint32_t y = 0; y < d.height; ++y) {
    uint8_t* row = px.data() + y * t.row_pitch();
    for (uint32_t x = 0; x < d.width; ++x) {
      Bgra c = quadrant[(y >= d.height / 2) * 2 + (x >= d.width / 2)];
      if (x >= bar && x < bar + 8 && y < 16) c = {255, 255, 255};
      row[x * 4] = c.b;
      row[x * 4 + 1] = c.g;
      row[x * 4 + 2] = c.r;
      row[x * 4 + 3] = 255;
    }
  }
}

// ffprobe's key=value fields of the first video stream (with frames counted when asked).
inline std::map<std::string, std::string> probe_video(const std::filesystem::path& file, bool count_frames = false) {
  std::vector<std::string> argv = {
      "ffprobe", "-v", "error", "-select_streams", "v:0", "-show_streams", "-of", "default=noprint_wrappers=1"};
  if (count_frames) argv.push_back("-count_frames");
  argv.push_back(file.string());
  std::map<std::string, std::string> fields;
  auto out = os::run(argv);
  if (!out) return fields;
  std::istringstream lines(out->stdout_text);
  for (std::string line; std::getline(lines, line);) {
    auto eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

// The first frame of a video as BGRA bytes decoded by the ffmpeg tool (which honours the file's colour tags).
inline std::vector<uint8_t> ffmpeg_first_frame_bgra(const std::filesystem::path& file) {
  auto out = os::run(
      {"ffmpeg", "-v", "error", "-i", file.string(), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgra", "-"});
  if (!out) return {};
  return {out->stdout_text.begin(), out->stdout_text.end()};
}

}  // namespace pv::testing
