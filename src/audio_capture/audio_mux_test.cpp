#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "os/process/process.h"

#include "audio_capture/audio_mux.h"
#include "audio_capture/wav_writer.h"
#include "os/fs/fs.h"

namespace fs = std::filesystem;
using namespace pv::audio_capture;

TEST(MuxArguments, TwoSourcesMixThenPad) {
  EXPECT_EQ(
      dual_audio_mux_arguments("/r/raw_video.mp4", "/r/raw_audio.wav", "/r/raw_system_audio.wav", "/r/raw_muxed.mp4"),
      (std::vector<std::string>{
          "-y",
          "-i",
          "/r/raw_video.mp4",
          "-i",
          "/r/raw_audio.wav",
          "-i",
          "/r/raw_system_audio.wav",
          "-filter_complex",
          "[1:a]asetpts=PTS-STARTPTS[a1];[2:a]asetpts=PTS-STARTPTS[a2];[a1][a2]amix=inputs=2:duration=longest:"
          "normalize=0,apad[a]",
          "-map",
          "0:v:0",
          "-map",
          "[a]",
          "-c:v",
          "copy",
          "-c:a",
          "aac",
          "-b:a",
          "192k",
          "-shortest",
          "-movflags",
          "+faststart",
          "/r/raw_muxed.mp4"}));
}

TEST(MuxArguments, OneSourcePadsAndVideoOnlyCopies) {
  EXPECT_EQ(single_audio_mux_arguments("/r/raw_video.mp4", "/r/raw_audio.wav", "/r/raw_muxed.mp4"),
            (std::vector<std::string>{"-y",
                                      "-i",
                                      "/r/raw_video.mp4",
                                      "-i",
                                      "/r/raw_audio.wav",
                                      "-map",
                                      "0:v:0",
                                      "-map",
                                      "1:a:0",
                                      "-af",
                                      "apad",
                                      "-c:v",
                                      "copy",
                                      "-c:a",
                                      "aac",
                                      "-b:a",
                                      "192k",
                                      "-shortest",
                                      "-movflags",
                                      "+faststart",
                                      "/r/raw_muxed.mp4"}));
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
      {make("float_one_frame.wav", extensible, 8), true},    {make("float_part_frame.wav", extensible, 7), false},
      {make("pcm_second.wav", pcm, 192000), true},           {dir / "missing.wav", false},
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

TEST(MuxAlignment, FilterCutsOrDelaysTheHead) {
  struct Case {
    AudioLead starts_at;
    const char* filter;
  } cases[] = {
      {0.0, ""},
      {0.00005, ""},  // under five samples at 48 kHz
      {-0.045, "atrim=start=0.045000,asetpts=PTS-STARTPTS"},
      {0.0321, "adelay=delays=32.100:all=1"},
  };
  for (const auto& c : cases) EXPECT_EQ(audio_alignment_filter(c.starts_at), c.filter) << c.starts_at;
  auto dual = dual_audio_mux_arguments("v", "m", "s", "o", -0.5, 0.25);
  EXPECT_EQ(dual[8],
            "[1:a]asetpts=PTS-STARTPTS,atrim=start=0.500000,asetpts=PTS-STARTPTS[a1];"
            "[2:a]asetpts=PTS-STARTPTS,adelay=delays=250.000:all=1[a2];"
            "[a1][a2]amix=inputs=2:duration=longest:normalize=0,apad[a]");
  EXPECT_EQ(single_audio_mux_arguments("v", "w", "o", 0.25)[10], "adelay=delays=250.000:all=1,apad");
}

TEST(MuxAlignment, SoundWaitsHalfAFramePlusTheEarlyMargin) {
  EXPECT_EQ(audio_presentation_delay(30), std::chrono::microseconds(16'666 + 15'000));
  EXPECT_EQ(audio_presentation_delay(60), std::chrono::microseconds(8'333 + 15'000));
  EXPECT_EQ(audio_presentation_delay(1), std::chrono::microseconds(500'000 + 15'000));
}

namespace {

bool run_ffmpeg(std::vector<std::string> args) {
  args.insert(args.begin(), {"ffmpeg", "-v", "error"});
  auto r = pv::os::run(args);
  return r && r->status.success();
}

// Seconds into the file's audio where the first loud sample lies; -1 when there is none.
double first_loud_second(const fs::path& file) {
  auto r = pv::os::run(
      {"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:a", "-ac", "1", "-ar", "48000", "-f", "s16le", "-"});
  if (!r || !r->status.success()) return -1;
  const std::string& raw = r->stdout_text;
  for (size_t i = 0; i + 1 < raw.size(); i += 2) {
    auto s = static_cast<int16_t>(static_cast<uint8_t>(raw[i]) | (static_cast<uint8_t>(raw[i + 1]) << 8));
    if (std::abs(s) > 8000) return static_cast<double>(i / 2) / 48000.0;
  }
  return -1;
}

}  // namespace

// Through the real tool: a WAV whose click lies 1 s in, captured from 100 ms before the first frame, lands
// at 0.9 s plus the presentation delay in raw.mp4; a microphone file that began 200 ms after it, later.
TEST(MuxAlignment, TheMuxedFileHasEachSourceAtItsCapturedTime) {
  auto dir = pv::os::make_private_temp_dir("pv-mux-align").value();
  ASSERT_TRUE(run_ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x64:rate=30:duration=3", "-c:v", "libx264",
                          (dir / "raw_video.mp4").string()}));
  const std::string click = "aevalsrc=exprs='if(between(t,1,1.01),0.8*sin(6283*t),0)':s=48000:d=2.5";
  ASSERT_TRUE(run_ffmpeg({"-f", "lavfi", "-i", click, "-c:a", "pcm_s16le", (dir / "raw_system_audio.wav").string()}));
  const auto media_zero = std::chrono::steady_clock::now();
  auto first_sample = [](std::chrono::steady_clock::time_point at) {
    auto t = std::make_shared<FirstSampleTime>();
    t->set_once(at);
    return t;
  };
  auto finished = [] { return std::make_shared<std::optional<pv::Status>>(pv::ok()); };
  const double delay = std::chrono::duration<double>(audio_presentation_delay(30)).count();

  {
    AudioCapture capture;
    capture.system_audio.emplace(std::jthread(), finished(), first_sample(media_zero - std::chrono::milliseconds(100)));
    auto muxed = mux_recording_audio(dir / "raw_video.mp4", dir, std::move(capture), VideoTiming{media_zero, 30});
    ASSERT_TRUE(muxed) << muxed.error().to_string();
    EXPECT_NEAR(first_loud_second(dir / "raw.mp4"), 0.9 + delay, 0.003);
  }
  ASSERT_TRUE(run_ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x64:rate=30:duration=3", "-c:v", "libx264",
                          (dir / "raw_video.mp4").string()}));
  ASSERT_TRUE(run_ffmpeg({"-y", "-f", "lavfi", "-i", click, "-c:a", "pcm_s16le", (dir / "raw_audio.wav").string()}));
  ASSERT_TRUE(run_ffmpeg({"-y", "-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo:d=2.5", "-c:a", "pcm_s16le",
                          (dir / "raw_system_audio.wav").string()}));
  {
    AudioCapture capture;
    capture.microphone.emplace(std::jthread(), finished(), first_sample(media_zero + std::chrono::milliseconds(200)));
    capture.system_audio.emplace(std::jthread(), finished(), first_sample(media_zero));
    auto muxed = mux_recording_audio(dir / "raw_video.mp4", dir, std::move(capture), VideoTiming{media_zero, 30});
    ASSERT_TRUE(muxed) << muxed.error().to_string();
    EXPECT_NEAR(first_loud_second(dir / "raw.mp4"), 1.2 + delay, 0.003);
  }
  fs::remove_all(dir);
}
