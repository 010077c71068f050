#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "ffmpeg/encoder_probe.h"
#include "ffmpeg/ffmpeg_path.h"
#include "media/log_capture.h"
#include "os/fs/fs.h"
#include "os/fs/scoped_temp_dir.h"

namespace fs = std::filesystem;
using pv::ffmpeg::ProbeRun;

namespace {

struct TempDir : pv::os::ScopedTempDir {
  TempDir() : ScopedTempDir("pv-ffmpeg-test") {}
};

}  // namespace

TEST(FfmpegPath, PrefersAnyEntryBesideTheProgram) {
  struct Case {
    const char* what;
    bool make_file, make_dir;
    bool bundled;
  } cases[] = {{"file", true, false, true}, {"folder", false, true, true}, {"nothing", false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (c.make_file) std::ofstream(dir.path / "ffmpeg") << "x";
    if (c.make_dir) fs::create_directory(dir.path / "ffmpeg");
    pv::testing::LogCapture log;
    auto found = pv::ffmpeg::locate_ffmpeg(dir.path / "pennyvale");
    if (c.bundled) {
      EXPECT_EQ(found, dir.path / "ffmpeg");
      EXPECT_TRUE(log.contains("info Using bundled FFmpeg: " + (dir.path / "ffmpeg").string()));
    } else {
      EXPECT_EQ(found, fs::path("ffmpeg"));
      EXPECT_TRUE(log.contains("info Bundled FFmpeg not found, using system PATH"));
    }
  }
  pv::testing::LogCapture log;
  EXPECT_EQ(pv::ffmpeg::locate_ffmpeg(std::nullopt), fs::path("ffmpeg"));
  EXPECT_EQ(&pv::ffmpeg::ffmpeg_path(), &pv::ffmpeg::ffmpeg_path());
}

TEST(EncoderProbe, ProbesHardwareInOrderAndStopsAtTheFirstThatWorks) {
  std::vector<std::string> tried;
  auto runner = [&](const fs::path& tool, const std::vector<std::string>& args) {
    EXPECT_EQ(tool, fs::path("/opt/ffmpeg"));
    EXPECT_EQ(args.size(), 11u);
    tried.push_back(args[5]);
    ProbeRun run;
    run.started = true;
    run.succeeded = args[5] == "h264_amf";
    run.status_text = run.succeeded ? "exit code: 0" : "exit code: 1";
    run.stderr_text = "no such device";
    return run;
  };
  pv::testing::LogCapture log;
  EXPECT_EQ(pv::ffmpeg::choose_h264_encoder("/opt/ffmpeg", runner), "h264_amf");
  EXPECT_EQ(tried, (std::vector<std::string>{"h264_nvenc", "h264_amf"}));
  EXPECT_TRUE(
      log.contains("warning FFmpeg encoder test failed for h264_nvenc. Status: exit code: 1, Stderr:\nno such device"));
  EXPECT_TRUE(log.contains("info FFmpeg encoder test succeeded for: h264_amf"));
  EXPECT_TRUE(log.contains(
      "info === [ENCODER DETECTION] Selected H.264 Encoder: h264_amf (AMD GPU Hardware Acceleration) ==="));
}

TEST(EncoderProbe, FallsBackToLibx264WhenNoProbeRuns) {
  auto runner = [](const fs::path&, const std::vector<std::string>&) {
    ProbeRun run;
    run.start_error = "No such file or directory";
    return run;
  };
  pv::testing::LogCapture log;
  EXPECT_EQ(pv::ffmpeg::choose_h264_encoder("ffmpeg", runner), "libx264");
  EXPECT_EQ(log.count_containing("error Failed to execute FFmpeg test for "), 3u);
  EXPECT_TRUE(log.contains("error Failed to execute FFmpeg test for h264_qsv: No such file or directory"));
  EXPECT_TRUE(
      log.contains("info === [ENCODER DETECTION] Selected H.264 Encoder: CPU Software Emulation (libx264) ==="));
}

TEST(EncoderProbe, ArgumentsOfOneTestRun) {
  EXPECT_EQ(pv::ffmpeg::probe_arguments("h264_qsv"),
            (std::vector<std::string>{"-f", "lavfi", "-i", "nullsrc=s=1280x720:d=0.1:r=30", "-c:v", "h264_qsv",
                                      "-frames:v", "1", "-f", "null", "-"}));
}

TEST(EncoderProbe, RealToolHereHasNoHardwareEncoder) {
  // The real ffmpeg of this machine: every hardware probe fails with its own stderr and libx264 is chosen.
  pv::testing::LogCapture log;
  auto chosen = pv::ffmpeg::choose_h264_encoder(
      "ffmpeg", [](const fs::path& t, const std::vector<std::string>& a) { return pv::ffmpeg::run_probe(t, a); });
  EXPECT_EQ(chosen, "libx264");
  EXPECT_EQ(log.count_containing("warning FFmpeg encoder test failed for h264_"), 3u);
}

TEST(EncoderProbe, HungProbeIsKilledAtTheTimeout) {
  TempDir dir;
  auto tool = dir.path / "hang";
  std::ofstream(tool) << "#!/bin/sh\necho waiting >&2\nexec sleep 30\n";
  fs::permissions(tool, fs::perms::owner_all);
  auto start = std::chrono::steady_clock::now();
  ProbeRun run = pv::ffmpeg::run_probe(tool, {}, std::chrono::milliseconds(300));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(run.started);
  EXPECT_FALSE(run.succeeded);
  EXPECT_EQ(run.status_text, "timed out after 300 ms");
  ProbeRun missing = pv::ffmpeg::run_probe(dir.path / "absent", {});
  EXPECT_FALSE(missing.started);
  EXPECT_FALSE(missing.start_error.empty());
}

TEST(LossyUtf8, ReplacesInvalidSequences) {
  struct Case {
    std::string in, out;
  } cases[] = {{"plain", "plain"},
               {"caf\xC3\xA9", "caf\xC3\xA9"},
               {"a\xFF"
                "b",
                "a\xEF\xBF\xBD"
                "b"},
               {"\xE2\x82", "\xEF\xBF\xBD"},
               {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"}};
  for (const auto& c : cases) EXPECT_EQ(pv::ffmpeg::lossy_utf8(c.in), c.out) << c.in;
}
