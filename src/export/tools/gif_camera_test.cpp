#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "export/tools/camera_video.h"
#include "export/tools/fake_ffmpeg_test_support.h"
#include "export/tools/gif_encoding.h"
#include "export/tools/media_test_support.h"
#include "media/log_capture.h"

namespace fs = std::filesystem;
using namespace pv::export_tools;
using pv::testing::FakeFfmpeg;
using pv::testing::make_video;
using pv::testing::probe;
using pv::Status;

namespace {

std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool wait_until(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

std::vector<std::string> temp_folders_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().rfind(".tmp", 0) == 0) out.push_back(e.path().filename().string());
  }
  return out;
}

}  // namespace

TEST(GifEncoding, ArgumentList) {
  EXPECT_EQ(gif_arguments("/p/.tmpAbC123/composited.mp4", "/p/.tmpAbC123/output.gif"),
            (std::vector<std::string>{
                "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", "/p/.tmpAbC123/composited.mp4",
                "-filter_complex",
                "[0:v]fps=15,scale=w='min(960,iw)':h='min(960,ih)':force_original_aspect_ratio=decrease:"
                "flags=lanczos,split[frames][colors];[colors]palettegen=stats_mode=single[palette];"
                "[frames][palette]paletteuse=new=1:dither=sierra2_4a[out]",
                "-map", "[out]", "-an", "-loop", "0", "-f", "gif", "/p/.tmpAbC123/output.gif"}));
}

TEST(GifEncoding, RealToolLimitsTheSizeAndLoopsForever) {
  FakeFfmpeg tool;
  struct Case {
    const char* size;
    const char* expected;
  } cases[] = {{"1920x1080", "960,540"}, {"640x360", "640,360"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    pv::os::ScopedTempDir dir("pv-gif-test");
    make_video(dir.path / "composited.mp4", c.size, 30, 2);
    pv::ExportCancelFlag cancel{false};
    Status done = encode_gif(dir.path / "composited.mp4", dir.path / "output.gif", cancel);
    ASSERT_TRUE(done) << done.error().to_string();
    EXPECT_EQ(probe(dir.path / "output.gif", "v:0", "width,height"), c.expected);
    EXPECT_EQ(probe(dir.path / "output.gif", "v:0", "r_frame_rate,nb_read_frames", true), "15/1,30");
    std::string gif = read_bytes(dir.path / "output.gif");
    EXPECT_NE(gif.find(std::string("NETSCAPE2.0\x03\x01\x00\x00", 15)), std::string::npos);
  }
}

TEST(GifEncoding, ToolFailureAndCancel) {
  FakeFfmpeg tool;
  tool.stderr_file("bad", "bad\n");
  tool.plan({"fail 1 bad", "sleep 30"});
  pv::os::ScopedTempDir dir("pv-gif-test");
  pv::ExportCancelFlag cancel{false};
  Status failed = encode_gif(dir.path / "in.mp4", dir.path / "out.gif", cancel);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().to_string(), "GIF encoding failed: bad\n");

  std::thread canceller([&] {
    EXPECT_TRUE(wait_until([&] { return tool.call_count() == 2; }));
    cancel.store(true);
  });
  auto start = std::chrono::steady_clock::now();
  Status cancelled = encode_gif(dir.path / "in.mp4", dir.path / "out.gif", cancel);
  canceller.join();
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().to_string(), "Unable to start GIF encoder: operation interrupted");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  Status before = encode_gif(dir.path / "in.mp4", dir.path / "out.gif", cancel);
  EXPECT_EQ(before.error().to_string(), "Unable to start GIF encoder: operation interrupted");
  EXPECT_EQ(tool.call_count(), 2);
}

TEST(CameraVideo, TranscodeArguments) {
  EXPECT_EQ(camera_transcode_arguments("/p/raw_camera.webm", "/p/.tmpAbC123/camera.mp4"),
            (std::vector<std::string>{"-y", "-i", "/p/raw_camera.webm", "-an", "-vf",
                                      "crop=trunc(iw/2)*2:trunc(ih/2)*2", "-c:v", "libx264", "-preset", "ultrafast",
                                      "-crf", "18", "-pix_fmt", "yuv420p", "/p/.tmpAbC123/camera.mp4"}));
}

TEST(CameraVideo, ChoosesTheRecordingWithoutTheTool) {
  FakeFfmpeg tool;
  tool.plan({"fail 9 none"});
  struct Case {
    const char* what;
    std::optional<bool> enabled;
    bool direct, webm;
    bool expect_direct;
    std::optional<bool> enabled_after;
    bool warned;
  } cases[] = {
      {"overlay off", false, true, true, false, false, false},
      {"overlay unset", std::nullopt, true, true, false, std::nullopt, false},
      {"direct recording wins over the WebM", true, true, true, true, true, false},
      {"no camera file switches the overlay off", true, false, false, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pv::os::ScopedTempDir dir("pv-camera-test");
    auto files = camera_files_in(dir.path);
    if (c.direct) std::ofstream(files.direct) << "mp4 bytes";
    if (c.webm) std::ofstream(files.webm) << "webm bytes";
    pv::records::ExportStyleConfig style;
    style.camera_enabled = c.enabled;
    pv::ExportCancelFlag cancel{false};
    pv::testing::LogCapture log;
    auto chosen = prepare_camera_video(style, files, cancel);
    ASSERT_TRUE(chosen) << chosen.error().to_string();
    EXPECT_EQ(*chosen, c.expect_direct ? std::optional<fs::path>(files.direct) : std::nullopt);
    EXPECT_EQ(style.camera_enabled, c.enabled_after);
    EXPECT_EQ(log.contains("warning Camera overlay requested, but no non-empty camera sidecar was found; "
                           "disabling camera overlay for export"),
              c.warned);
  }
  EXPECT_EQ(tool.call_count(), 0);
}

TEST(CameraVideo, EmptyOrLinkedFilesDoNotCount) {
  pv::os::ScopedTempDir dir("pv-camera-test");
  std::ofstream(dir.path / "empty.mp4").close();
  std::ofstream(dir.path / "full.mp4") << "x";
  fs::create_directory(dir.path / "folder.mp4");
  fs::create_symlink(dir.path / "full.mp4", dir.path / "link.mp4");
  EXPECT_FALSE(is_non_empty_camera_file(dir.path / "empty.mp4"));
  EXPECT_TRUE(is_non_empty_camera_file(dir.path / "full.mp4"));
  EXPECT_FALSE(is_non_empty_camera_file(dir.path / "folder.mp4"));
  EXPECT_FALSE(is_non_empty_camera_file(dir.path / "link.mp4"));
  EXPECT_FALSE(is_non_empty_camera_file(dir.path / "missing.mp4"));
}

TEST(CameraVideo, TranscodesOnceAndReusesTheCacheUntilTheRecordingChanges) {
  FakeFfmpeg tool;
  pv::os::ScopedTempDir dir("pv-camera-test");
  auto files = camera_files_in(dir.path);
  make_video(files.webm, "641x361", 30, 1, "libvpx");
  std::ofstream(files.direct).close();  // an empty direct recording is passed over
  pv::records::ExportStyleConfig style;
  style.camera_enabled = true;
  pv::ExportCancelFlag cancel{false};

  auto transcode = [&](const char* expected_log) {
    pv::testing::LogCapture log;
    auto chosen = prepare_camera_video(style, files, cancel);
    ASSERT_TRUE(chosen) << chosen.error().to_string();
    EXPECT_EQ(*chosen, std::optional<fs::path>(files.transcoded));
    EXPECT_TRUE(log.contains(expected_log));
    EXPECT_TRUE(temp_folders_in(dir.path).empty());
  };
  transcode("info Transcoding camera WebM to MP4 for Zero-Copy pipeline compatibility...");
  EXPECT_EQ(tool.call_count(), 1);
  EXPECT_EQ(probe(files.transcoded, "v:0", "codec_name,width,height,pix_fmt"), "h264,640,360,yuv420p");
  EXPECT_EQ(probe(files.transcoded, "a", "codec_name"), "");

  transcode("info Reusing cached camera MP4 transcode");
  EXPECT_EQ(tool.call_count(), 1);

  fs::last_write_time(files.webm, fs::last_write_time(files.transcoded) + std::chrono::seconds(5));
  transcode("info Transcoding camera WebM to MP4 for Zero-Copy pipeline compatibility...");
  EXPECT_EQ(tool.call_count(), 2);

  std::ofstream(files.transcoded, std::ios::trunc).close();
  fs::last_write_time(files.transcoded, fs::last_write_time(files.webm) + std::chrono::seconds(60));
  transcode("info Transcoding camera WebM to MP4 for Zero-Copy pipeline compatibility...");
  EXPECT_EQ(tool.call_count(), 3);
  EXPECT_GT(fs::file_size(files.transcoded), 0u);
}

TEST(CameraVideo, FailuresLeaveNoTemporaryFolderAndNoCache) {
  FakeFfmpeg tool;
  tool.stderr_file("err", "Invalid data found when processing input\n");
  tool.plan({"fail 3 err", "fail 255 err", "sleep 30"});
  pv::os::ScopedTempDir dir("pv-camera-test");
  auto files = camera_files_in(dir.path);
  std::ofstream(files.webm) << "webm bytes";
  pv::records::ExportStyleConfig style;
  style.camera_enabled = true;
  pv::ExportCancelFlag cancel{false};

  auto failure = [&] {
    auto chosen = prepare_camera_video(style, files, cancel);
    EXPECT_FALSE(chosen);
    EXPECT_TRUE(temp_folders_in(dir.path).empty());
    EXPECT_FALSE(fs::exists(files.transcoded));
    return chosen ? std::string() : chosen.error().to_string();
  };
  EXPECT_EQ(failure(), "Camera video could not be transcoded (FFmpeg exited with exit code: 3)");
  EXPECT_EQ(failure(), "Camera video could not be transcoded (FFmpeg exited with exit code: 255)");

  std::thread canceller([&] {
    EXPECT_TRUE(wait_until([&] { return tool.call_count() == 3; }));
    cancel.store(true);
  });
  EXPECT_EQ(failure(), "EXPORT_CANCELLED");
  canceller.join();
  EXPECT_EQ(failure(), "EXPORT_CANCELLED");
  EXPECT_EQ(tool.call_count(), 3);
  EXPECT_TRUE(style.camera_enabled.value_or(false));
}

TEST(CameraVideo, ToolThatCannotStart) {
  pv::os::ScopedTempDir empty_path("pv-camera-path");
  const char* old = ::getenv("PATH");
  std::string saved = old ? old : "";
  ::setenv("PATH", empty_path.path.c_str(), 1);
  pv::os::ScopedTempDir dir("pv-camera-test");
  auto files = camera_files_in(dir.path);
  std::ofstream(files.webm) << "webm bytes";
  pv::records::ExportStyleConfig style;
  style.camera_enabled = true;
  pv::ExportCancelFlag cancel{false};
  auto chosen = prepare_camera_video(style, files, cancel);
  ::setenv("PATH", saved.c_str(), 1);
  ASSERT_FALSE(chosen);
  EXPECT_EQ(chosen.error().to_string(),
            "Camera video could not be transcoded because FFmpeg failed to start: cannot start ffmpeg: No such file "
            "or directory");
  EXPECT_TRUE(temp_folders_in(dir.path).empty());
}
