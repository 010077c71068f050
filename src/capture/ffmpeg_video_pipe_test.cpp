#include "capture/ffmpeg_video_pipe.h"

#include <gtest/gtest.h>

namespace pv::pal {
namespace {

const std::vector<std::string> kTail = {"-color_range", "tv", "-colorspace", "bt709", "-color_primaries", "bt709",
                                        "-color_trc", "bt709", "-pix_fmt", "yuv420p", "-movflags", "+faststart",
                                        "/r/raw_video.mp4"};

std::vector<std::string> expected(std::vector<std::string> head, std::vector<std::string> options, std::string filter) {
  head.insert(head.end(), options.begin(), options.end());
  head.push_back("-vf");
  head.push_back(std::move(filter));
  head.insert(head.end(), kTail.begin(), kTail.end());
  return head;
}

TEST(FfmpegVideoArguments, EachEncoderGetsItsOptionsAndTheFilterItsForm) {
  const std::string scale1080 = "scale=1920:1080:flags=bicubic:out_color_matrix=bt709:out_range=tv";
  auto head = [](const std::string& size, const std::string& encoder) {
    return std::vector<std::string>{"-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", size, "-r", "30", "-i",
                                    "pipe:0", "-c:v", encoder};
  };
  const std::vector<std::string> rates = {"-b:v", "30M", "-maxrate", "40M", "-bufsize", "60M"};
  auto with = [&](std::vector<std::string> first) {
    first.insert(first.end(), rates.begin(), rates.end());
    return first;
  };
  struct Case {
    std::string encoder;
    std::vector<std::string> options;
  };
  for (const Case& c : {Case{"libx264", {"-preset", "ultrafast", "-crf", "18"}},
                        Case{"h264_nvenc", with({"-preset", "p4"})}, Case{"h264_amf", with({"-quality", "balanced"})},
                        Case{"h264_qsv", with({"-preset", "medium"})}}) {
    EXPECT_EQ(ffmpeg_video_arguments("/r/raw_video.mp4", 2560, 1440, 1920, 1080, 30, std::nullopt, c.encoder),
              expected(head("2560x1440", c.encoder), c.options, scale1080))
        << c.encoder;
  }
  EXPECT_EQ(ffmpeg_video_arguments("/r/raw_video.mp4", 1920, 1080, 800, 600, 30, CropBox{800, 600, 100, 50}, "libx264"),
            expected(head("1920x1080", "libx264"), {"-preset", "ultrafast", "-crf", "18"},
                     "crop=800:600:100:50,scale=800:600:flags=bicubic:out_color_matrix=bt709:out_range=tv"));
}

TEST(FfmpegVideoArguments, LogFormQuotesAndEscapes) {
  EXPECT_EQ(quoted_argument_list({"-y", "C:\\a \"b\""}), "[\"-y\", \"C:\\\\a \\\"b\\\"\"]");
  EXPECT_EQ(quoted_argument_list({}), "[]");
}

TEST(FfmpegWriteFrame, ShortFramesAreRefusedWithBothSizes) {
  // A child that reads its input to the end stands in for the tool.
  os::SpawnOptions options;
  options.argv = {"cat"};
  options.stdin_mode = os::Stdio::pipe;
  auto child = os::ChildProcess::spawn(std::move(options));
  ASSERT_TRUE(child);
  FfmpegVideoEncoder encoder{std::move(*child), {}, 0, 1920u * 1080u * 4u};
  encoder.buffer.resize(size_t{encoder.frame_size} * 2);
  std::vector<uint8_t> small(100);
  Status written = ffmpeg_write_frame(encoder, small);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().to_string(), "Frame size mismatch: expected 8294400 bytes, got 100");
  // Longer frames use their first frame-size bytes; two frames are buffered before the pipe sees any.
  std::vector<uint8_t> frame(encoder.frame_size + 7, 1);
  ASSERT_TRUE(ffmpeg_write_frame(encoder, frame));
  ASSERT_TRUE(ffmpeg_write_frame(encoder, frame));
  EXPECT_EQ(encoder.buffered, size_t{encoder.frame_size} * 2);
  ASSERT_TRUE(ffmpeg_write_frame(encoder, frame));
  EXPECT_EQ(encoder.buffered, size_t{encoder.frame_size});
  EXPECT_TRUE(finish_ffmpeg_encoder(std::move(encoder)));
}

TEST(FfmpegWriteFrame, AToolThatDiedIsNamedWithItsExitStatus) {
  os::SpawnOptions options;
  options.argv = {"sh", "-c", "exit 3"};
  options.stdin_mode = os::Stdio::pipe;
  auto child = os::ChildProcess::spawn(std::move(options));
  ASSERT_TRUE(child);
  ASSERT_TRUE(child->wait_for(std::chrono::seconds(10)));
  FfmpegVideoEncoder encoder{std::move(*child), {}, 0, 64};
  encoder.buffer.resize(128);
  std::vector<uint8_t> frame(64);
  Status written;
  for (int i = 0; i < 4 && written; ++i) written = ffmpeg_write_frame(encoder, frame);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().to_string().rfind("FFmpeg exited with exit code: 3: ", 0), 0u) << written.error().to_string();
}

TEST(FfmpegFinish, ANonZeroExitIsAnError) {
  os::SpawnOptions options;
  options.argv = {"sh", "-c", "cat >/dev/null; exit 1"};
  options.stdin_mode = os::Stdio::pipe;
  auto child = os::ChildProcess::spawn(std::move(options));
  ASSERT_TRUE(child);
  FfmpegVideoEncoder encoder{std::move(*child), std::vector<uint8_t>(8), 0, 4};
  Status finished = finish_ffmpeg_encoder(std::move(encoder));
  ASSERT_FALSE(finished);
  EXPECT_EQ(finished.error().to_string(), "FFmpeg video exited with error: exit code: 1");
}

}  // namespace
}  // namespace pv::pal
