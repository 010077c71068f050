#pragma once
// Small generated media files and ffprobe readings for the export children's tests, made with the real tool.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "os/process/process.h"

namespace pv::testing {

// Runs the real tool (not a stand-in on the search path) and fails the test when it fails.
inline void run_real(const std::string& tool, std::vector<std::string> args) {
  std::vector<std::string> argv{"/usr/bin/" + tool, "-hide_banner", "-loglevel", "error"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto out = os::run(argv);
  ASSERT_TRUE(out) << out.error().to_string();
  ASSERT_TRUE(out->status.success()) << out->stderr_text;
}

// A test-pattern video of the given size, rate and length; `codec` picks the container's video codec.
inline void make_video(const std::filesystem::path& path, const std::string& size, int fps, double seconds,
                       const std::string& codec = "libx264") {
  std::vector<std::string> args{
      "-y", "-f", "lavfi", "-i",
      "testsrc=size=" + size + ":rate=" + std::to_string(fps) + ":duration=" + std::to_string(seconds)};
  if (codec == "libx264") {
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
  } else {
    args.insert(args.end(), {"-c:v", codec, "-b:v", "300k", "-deadline", "realtime", "-cpu-used", "8"});
  }
  args.push_back(path.string());
  run_real("ffmpeg", args);
}

// One stream entry of ffprobe, e.g. probe(path, "v:0", "width,height,codec_name") -> "1920,1080,h264".
inline std::string probe(const std::filesystem::path& path, const std::string& stream, const std::string& entries,
                         bool count_frames = false) {
  std::vector<std::string> argv{"/usr/bin/ffprobe",  "-v",  "error",  "-select_streams", stream, "-show_entries",
                                "stream=" + entries, "-of", "csv=p=0"};
  if (count_frames) argv.push_back("-count_frames");
  argv.push_back(path.string());
  auto out = os::run(argv);
  if (!out || !out->status.success()) return "probe failed";
  std::string text = out->stdout_text;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ',')) text.pop_back();
  return text;
}

}  // namespace pv::testing

namespace pv::testing {

// A recording with a test-pattern video and, when audio_seconds > 0, a sine tone of that length as AAC.
inline void make_recording(const std::filesystem::path& path, double video_seconds, double audio_seconds) {
  std::vector<std::string> args{"-y", "-f", "lavfi", "-i",
                                "testsrc=size=320x240:rate=30:duration=" + std::to_string(video_seconds)};
  if (audio_seconds > 0) {
    args.insert(args.end(), {"-f", "lavfi", "-i",
                             "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(audio_seconds)});
  }
  args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
  if (audio_seconds > 0) args.insert(args.end(), {"-c:a", "aac"});
  args.push_back(path.string());
  run_real("ffmpeg", args);
}

}  // namespace pv::testing
