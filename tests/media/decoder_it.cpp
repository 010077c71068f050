// The decoder against files our encoder wrote: frame count, time stamps, colours, the .mov sibling rule.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "media/log_capture.h"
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
  TempDir() : ScopedTempDir("pv-decoder-it") {}
};

constexpr uint32_t frames_written = 60;

void encode(const fs::path& file, const D3d11Device& device) {
  auto encoder = mf_sink_writer_new(file, 320, 240, 320, 240, 30, 1'000'000, device.device_manager);
  ASSERT_TRUE(encoder) << encoder.error().to_string();
  auto texture = device.device->create_texture_2d({320, 240});
  for (uint64_t i = 0; i < frames_written; ++i) {
    pv::testing::paint_test_frame(**texture, i);
    ASSERT_TRUE(dxgi_texture_sample(*encoder, *texture, frame_time_100ns(i, 30), frame_duration_100ns(30)));
  }
  ASSERT_TRUE(mf_sink_writer_finalize(std::move(*encoder)));
}

}  // namespace

TEST(DecoderIt, ReadsBackEveryFrameWithItsTimeAndColours) {
  TempDir dir;
  auto device = create_d3d11_device();
  ASSERT_TRUE(device);
  encode(dir.path / "raw.mp4", *device);
  pv::testing::LogCapture log;
  auto decoder = MfDecoder::open(dir.path / "raw.mp4", device->device_manager);
  ASSERT_TRUE(decoder) << decoder.error().to_string();
  EXPECT_EQ(decoder->width(), 320u);
  EXPECT_EQ(decoder->height(), 240u);
  EXPECT_TRUE(log.contains("info Video reader: native resolution queried: 320x240"));
  EXPECT_TRUE(log.contains("info Video reader: opened successfully (320x240)"));
  uint32_t count = 0;
  for (;;) {
    auto frame = decoder->read_frame();
    ASSERT_TRUE(frame) << frame.error().to_string();
    if (!*frame) break;
    // The file keeps whole frames at 30/1: frame i is at i/30 s, within a microsecond of what was written.
    EXPECT_EQ((*frame)->timestamp, std::llround(count * 1e7 / 30)) << count;
    EXPECT_LE(std::abs((*frame)->timestamp - frame_time_100ns(count, 30)), 10 + count / 3);
    if (count == 0) {
      const auto& t = *(*frame)->texture;
      const uint8_t* red = t.pixels(0).data() + 60 * t.row_pitch() + 80 * 4;
      const uint8_t* grey = t.pixels(0).data() + 180 * t.row_pitch() + 240 * 4;
      EXPECT_NEAR(red[2], 255, 6);
      EXPECT_NEAR(red[1], 0, 6);
      EXPECT_NEAR(grey[0], 128, 6);
      EXPECT_NEAR(grey[2], 128, 6);
    }
    ++count;
  }
  EXPECT_EQ(count, frames_written);
  auto again = decoder->read_frame();
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
}

TEST(DecoderIt, MovFilesGoThroughASiblingThatOnlyTheDecoderRemoves) {
  TempDir dir;
  auto device = create_d3d11_device();
  ASSERT_TRUE(device);
  encode(dir.path / "source.mp4", *device);
  fs::copy_file(dir.path / "source.mp4", dir.path / "recording.MOV");
  {
    pv::testing::LogCapture log;
    auto decoder = MfDecoder::open(dir.path / "recording.MOV", device->device_manager);
    ASSERT_TRUE(decoder) << decoder.error().to_string();
    EXPECT_TRUE(fs::exists(dir.path / "recording.mp4"));
    EXPECT_TRUE(log.contains("info Video reader: opening file '" + (dir.path / "recording.mp4").string() + "'"));
    auto frame = decoder->read_frame();
    ASSERT_TRUE(frame && *frame);
  }
  EXPECT_FALSE(fs::exists(dir.path / "recording.mp4"));
  EXPECT_TRUE(fs::exists(dir.path / "recording.MOV"));

  // A sibling that was there before is opened and left alone.
  fs::copy_file(dir.path / "source.mp4", dir.path / "recording.mp4");
  {
    auto decoder = MfDecoder::open(dir.path / "recording.MOV", device->device_manager);
    ASSERT_TRUE(decoder);
    EXPECT_FALSE(decoder->temporary_file());
  }
  EXPECT_TRUE(fs::exists(dir.path / "recording.mp4"));
}

TEST(DecoderIt, FailedOpenRemovesTheSiblingItMade) {
  TempDir dir;
  auto device = create_d3d11_device();
  ASSERT_TRUE(device);
  std::ofstream(dir.path / "broken.mov") << "not a video";
  pv::testing::LogCapture log;
  auto decoder = MfDecoder::open(dir.path / "broken.mov", device->device_manager);
  ASSERT_FALSE(decoder);
  EXPECT_EQ(log.count_containing("error MFCreateSourceReaderFromURL failed for path '"), 1u);
  EXPECT_FALSE(fs::exists(dir.path / "broken.mp4"));
  EXPECT_TRUE(fs::exists(dir.path / "broken.mov"));
}
