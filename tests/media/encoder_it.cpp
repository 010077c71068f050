// The encoder against the real ffprobe/ffmpeg: stream description, scaling, colours, and crash safety.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "media/media_test_util.h"
#include "media_io/h264_file_writer.h"
#include "media_io/media_device.h"
#include "media_io/video_file_reader.h"
#include "os/fs/fs.h"
#include "os/fs/scoped_temp_dir.h"

namespace fs = std::filesystem;
using namespace pv::media_io;

namespace {
struct TempDir : pv::os::ScopedTempDir {
  TempDir() : ScopedTempDir("pv-encoder-it") {}
};
}  // namespace

TEST(EncoderIt, ScalesTo1080pHighProfileWithBt709) {
  TempDir dir;
  auto device = create_d3d11_device();
  ASSERT_TRUE(device);
  auto file = dir.path / "raw_video.mp4";
  auto encoder = mf_sink_writer_new(file, 2560, 1440, 1920, 1080, 30, 30'000'000, device->device_manager);
  ASSERT_TRUE(encoder) << encoder.error().to_string();
  auto texture = device->device->create_texture_2d({2560, 1440});
  ASSERT_TRUE(texture);
  for (uint64_t i = 0; i < 45; ++i) {
    pv::testing::paint_test_frame(**texture, i);
    ASSERT_TRUE(dxgi_texture_sample(*encoder, *texture, frame_time_100ns(i, 30), frame_duration_100ns(30)));
  }
  ASSERT_TRUE(mf_sink_writer_finalize(std::move(*encoder)));

  auto v = pv::testing::probe_video(file, true);
  EXPECT_EQ(v["codec_name"], "h264");
  EXPECT_EQ(v["profile"], "High");
  EXPECT_EQ(v["width"], "1920");
  EXPECT_EQ(v["height"], "1080");
  EXPECT_EQ(v["r_frame_rate"], "30/1");
  EXPECT_EQ(v["color_space"], "bt709");
  EXPECT_EQ(v["color_transfer"], "bt709");
  EXPECT_EQ(v["color_primaries"], "bt709");
  EXPECT_EQ(v["color_range"], "pc");
  EXPECT_EQ(v["nb_read_frames"], "45");

  // Colours survive: the centre of each quadrant decodes to its painted colour.
  auto pixels = pv::testing::ffmpeg_first_frame_bgra(file);
  ASSERT_EQ(pixels.size(), 1920u * 1080 * 4);
  struct Probe {
    uint32_t x, y;
    int b, g, r;
  } probes[] = {{480, 270, 0, 0, 255}, {1440, 270, 0, 255, 0}, {480, 810, 255, 0, 0}, {1440, 810, 128, 128, 128}};
  for (const auto& p : probes) {
    const uint8_t* px = pixels.data() + (p.y * 1920 + p.x) * 4;
    EXPECT_NEAR(px[0], p.b, 6) << p.x << "," << p.y;
    EXPECT_NEAR(px[1], p.g, 6) << p.x << "," << p.y;
    EXPECT_NEAR(px[2], p.r, 6) << p.x << "," << p.y;
  }
}

TEST(EncoderIt, KilledEncoderLeavesAPlayableFile) {
  TempDir dir;
  auto file = dir.path / "raw_video.mp4";
  std::atomic<int> frames{0};
  pv::os::SpawnOptions options;
  options.argv = {PV_ENCODE_HELPER, file.string()};
  options.stdout_mode = pv::os::Stdio::pipe;
  options.on_stdout_line = [&](std::string_view line) { frames = std::atoi(std::string(line.substr(7)).c_str()); };
  auto child = pv::os::ChildProcess::spawn(std::move(options));
  ASSERT_TRUE(child) << child.error().to_string();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (frames < 150 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(child->kill());
  (void)child->wait();
  ASSERT_GE(frames.load(), 150);
  // Key frames every 60 frames close a fragment each: everything up to the last closed fragment plays.
  auto v = pv::testing::probe_video(file, true);
  EXPECT_EQ(v["codec_name"], "h264");
  ASSERT_FALSE(v["nb_read_frames"].empty());
  EXPECT_GE(std::stoi(v["nb_read_frames"]), 120);
  // Our own decoder reads it to its end too, without an error for the cut-off tail.
  auto device = create_d3d11_device();
  auto decoder = MfDecoder::open(file, device->device_manager);
  ASSERT_TRUE(decoder) << decoder.error().to_string();
  int decoded = 0;
  for (;;) {
    auto frame = decoder->read_frame();
    ASSERT_TRUE(frame) << frame.error().to_string();
    if (!*frame) break;
    ++decoded;
  }
  EXPECT_EQ(decoded, std::stoi(v["nb_read_frames"]));
}
