#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "os/fs/fs.h"
#include "pal/windows/audio_mux.h"
#include "pal/windows/wav_writer.h"

namespace fs = std::filesystem;
using namespace pv::pal;

TEST(MuxArguments, TwoSourcesMixThenPad) {
  EXPECT_EQ(dual_audio_mux_arguments("/r/raw_video.mp4", "/r/raw_audio.wav", "/r/raw_system_audio.wav",
                                     "/r/raw_muxed.mp4"),
            (std::vector<std::string>{
                "-y", "-i", "/r/raw_video.mp4", "-i", "/r/raw_audio.wav", "-i", "/r/raw_system_audio.wav",
                "-filter_complex",
                "[1:a]asetpts=PTS-STARTPTS[a1];[2:a]asetpts=PTS-STARTPTS[a2];[a1][a2]amix=inputs=2:duration=longest:"
                "normalize=0,apad[a]",
                "-map", "0:v:0", "-map", "[a]", "-c:v", "copy", "-c:a", "aac", "-b:a", "192k", "-shortest",
                "-movflags", "+faststart", "/r/raw_muxed.mp4"}));
}

TEST(MuxArguments, OneSourcePadsAndVideoOnlyCopies) {
  EXPECT_EQ(single_audio_mux_arguments("/r/raw_video.mp4", "/r/raw_audio.wav", "/r/raw_muxed.mp4"),
            (std::vector<std::string>{"-y", "-i", "/r/raw_video.mp4", "-i", "/r/raw_audio.wav", "-map", "0:v:0",
                                      "-map", "1:a:0", "-af", "apad", "-c:v", "copy", "-c:a", "aac", "-b:a", "192k",
                                      "-shortest", "-movflags", "+faststart", "/r/raw_muxed.mp4"}));
  EXPECT_EQ(video_only_mux_arguments("/r/raw_video.mp4", "/r/raw_muxed.mp4"),
            (std::vector<std::string>{"-y", "-i", "/r/raw_video.mp4", "-map", "0:v:0", "-c:v", "copy", "-movflags",
                                      "+faststart", "/r/raw_muxed.mp4"}));
}

TEST(MuxWavRule, CountsOnlyFilesWithAtLeastOneSampleFrame) {
  auto dir = pv::os::make_private_temp_dir("pv-mux-test").value();
  auto extensible = pv::os::audio::float_extensible_format(2, 48000, 3).bytes;
  std::vector<uint8_t> pcm = {1, 0, 2, 0, 0x80, 0xBB, 0, 0, 0x00, 0xEE, 0x02, 0, 4, 0, 16, 0};
  auto make = [&](const char* name, const std::vector<uint8_t>& format, size_t sample_bytes) {
    auto w = WavWriter::create(dir / name, format);
    EXPECT_TRUE(w);
    EXPECT_TRUE(w->write_silence(sample_bytes));
    EXPECT_TRUE(finalize_wav_header(*w));
    return dir / name;
  };
  struct Case {
    fs::path path;
    bool counts;
  } cases[] = {
      {make("pcm_header_only.wav", pcm, 0), false},           // 44 bytes
      {make("float_header_only.wav", extensible, 0), false},  // 68 bytes: a header is not audio
      {make("float_one_frame.wav", extensible, 8), true},
      {make("float_part_frame.wav", extensible, 7), false},
      {make("pcm_second.wav", pcm, 192000), true},
      {dir / "missing.wav", false},
  };
  std::ofstream(dir / "junk.wav") << std::string(100, 'x');
  for (const auto& c : cases) EXPECT_EQ(wav_counts_as_audio(c.path), c.counts) << c.path;
  EXPECT_FALSE(wav_counts_as_audio(dir / "junk.wav"));
  // A capture cut off before its header was patched still counts by the samples on disk.
  {
    auto w = WavWriter::create(dir / "unpatched.wav", extensible);
    ASSERT_TRUE(w->write_silence(800));
  }
  EXPECT_TRUE(wav_counts_as_audio(dir / "unpatched.wav"));
  fs::remove_all(dir);
}

TEST(MuxTimeLimit, GrowsWithTheInput) {
  EXPECT_EQ(mux_time_limit(0), std::chrono::milliseconds(120'000));
  EXPECT_EQ(mux_time_limit(5'000'000'000ull), std::chrono::milliseconds(620'000));
}
