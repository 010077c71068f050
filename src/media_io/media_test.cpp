#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "media/log_capture.h"
#include "media_io/h264_file_writer.h"
#include "media_io/media_device.h"
#include "os/fs/fs.h"

namespace fs = std::filesystem;
using namespace pv::media_io;

TEST(VerbatimPrefix, TurnsVerbatimFormsIntoPlainOnes) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{R"(\\?\UNC\server\share\rec\raw.mp4)", R"(\\server\share\rec\raw.mp4)"},
               {R"(\\?\C:\Users\a\raw.mp4)", R"(C:\Users\a\raw.mp4)"},
               {R"(\\server\share\x)", R"(\\server\share\x)"},
               {R"(C:\x)", R"(C:\x)"},
               {"/home/a/raw.mp4", "/home/a/raw.mp4"},
               {R"(\\?\)", ""},
               {"", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(strip_verbatim_prefix(std::string_view(c.in)), c.out) << c.in;
    EXPECT_EQ(strip_verbatim_prefix(fs::path(c.in)), fs::path(c.out)) << c.in;
  }
  // Bytes that are not valid text stay as they are in a path.
  EXPECT_EQ(strip_verbatim_prefix(fs::path("/tmp/\xff.mp4")), fs::path("/tmp/\xff.mp4"));
}

TEST(EncoderTimes, ConstantRateTimesAreTruncatedPerFrame) {
  EXPECT_EQ(frame_duration_100ns(30), 333'333);
  EXPECT_EQ(frame_time_100ns(30, 30), 9'999'990);
  EXPECT_EQ(frame_time_100ns(1, 60), 166'666);
  EXPECT_EQ(frame_duration_100ns(1), 10'000'000);
}

TEST(EncoderTypes, OutputAndInputAttributes) {
  using namespace pv::os::media;
  auto out = encoder_output_type(1920, 1080, 30, 12'000'000);
  EXPECT_EQ(out.subtype, Subtype::h264);
  EXPECT_EQ(out.avg_bitrate, 12'000'000u);
  EXPECT_EQ(out.mpeg2_profile, 100u);
  EXPECT_EQ(out.frame_size, (FrameSize{1920, 1080}));
  EXPECT_EQ(out.frame_rate, (Ratio{30, 1}));
  EXPECT_EQ(out.pixel_aspect_ratio, (Ratio{1, 1}));
  EXPECT_EQ(static_cast<int>(*out.interlace_mode), 2);
  EXPECT_EQ(static_cast<int>(*out.nominal_range), 1);
  EXPECT_EQ(static_cast<int>(*out.yuv_matrix), 1);
  EXPECT_EQ(static_cast<int>(*out.transfer_function), 5);
  EXPECT_EQ(static_cast<int>(*out.video_primaries), 2);
  auto in = encoder_input_type(2560, 1440, 30);
  EXPECT_EQ(in.subtype, Subtype::argb32);
  EXPECT_FALSE(in.avg_bitrate);
  EXPECT_FALSE(in.mpeg2_profile);
  EXPECT_FALSE(in.yuv_matrix);
  EXPECT_EQ(in.frame_size, (FrameSize{2560, 1440}));
  EXPECT_EQ(static_cast<int>(*in.nominal_range), 2);
  EXPECT_EQ(static_cast<int>(*in.transfer_function), 7);
  EXPECT_EQ(static_cast<int>(*in.video_primaries), 2);
}

TEST(MediaStartup, StartsOnceForConcurrentCallers) {
  pv::testing::LogCapture log;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([] { (void)create_d3d11_device(); });
  for (auto& t : threads) t.join();
  ensure_media_foundation();
  EXPECT_EQ(log.count_containing("H.264 encoder ready (libx264)"), 1u);
  auto device = create_d3d11_device();
  ASSERT_TRUE(device);
  EXPECT_TRUE(device->device->multithread_protected());
  EXPECT_EQ(device->device_manager->device(), device->device);
}

TEST(EncoderWarmup, SucceedsAndLeavesNoFile) {
  // A temporary folder of this test's own, so other tests' files cannot disturb the count.
  auto tmp = pv::os::make_private_temp_dir("pv-warmup-test").value();
  std::string saved = getenv("TMPDIR") ? getenv("TMPDIR") : "";
  setenv("TMPDIR", tmp.c_str(), 1);
  pv::testing::LogCapture log;
  encoder_warmup_thread();
  saved.empty() ? unsetenv("TMPDIR") : setenv("TMPDIR", saved.c_str(), 1);
  EXPECT_EQ(log.count_containing("info [PERF] Recording encoder prepared elapsed_ms="), 1u);
  EXPECT_TRUE(fs::is_empty(tmp));
  fs::remove_all(tmp);
}

TEST(EncoderSample, WrongTexturesFailWithTheStepsText) {
  auto dir = pv::os::make_private_temp_dir("pv-encoder-test").value();
  auto device = create_d3d11_device();
  ASSERT_TRUE(device);
  auto encoder = mf_sink_writer_new(dir / "a.mp4", 64, 64, 64, 64, 30, 1'000'000, device->device_manager);
  ASSERT_TRUE(encoder) << encoder.error().to_string();
  pv::testing::LogCapture log;
  EXPECT_FALSE(dxgi_texture_sample(*encoder, nullptr, 0, 333'333));
  EXPECT_EQ(log.count_containing("error texture.cast failed: "), 1u);
  auto rgba = device->device->create_texture_2d({64, 64, 1, pv::os::gpu::Format::r8g8b8a8_unorm});
  EXPECT_FALSE(dxgi_texture_sample(*encoder, *rgba, 0, 333'333));
  EXPECT_EQ(log.count_containing("error Failed to hand the frame to the encoder: "), 1u);
  auto wrong_size = device->device->create_texture_2d({32, 32});
  EXPECT_FALSE(dxgi_texture_sample(*encoder, *wrong_size, 0, 333'333));
  EXPECT_EQ(log.count_containing("error sink_writer.WriteSample failed: "), 1u);
  auto finished = mf_sink_writer_finalize(std::move(*encoder));
  ASSERT_FALSE(finished);  // nothing was written
  EXPECT_TRUE(pv::os::media::is_no_samples_processed(finished.error()));
  fs::remove_all(dir);
}

#include "media_io/video_file_reader.h"

TEST(DecoderMovRule, OnlyThreeLetterMovExtensionsGoThroughASibling) {
  struct Case {
    const char* in;
    const char* sibling;  // "" for none
  } cases[] = {{"/r/recording.MOV", "/r/recording.mp4"},
               {"/r/a.mov", "/r/a.mp4"},
               {"/r/a.MoV", "/r/a.mp4"},
               {"/r/a.mov4", ""},
               {"/r/a.movie", ""},
               {"/r/a.mp4", ""},
               {"/r/mov", ""}};
  for (const auto& c : cases) {
    auto s = mov_sibling(c.in);
    EXPECT_EQ(s ? s->string() : "", c.sibling) << c.in;
  }
}
