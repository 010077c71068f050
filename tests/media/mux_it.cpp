// The recording audio mux with the real ffmpeg: which files count, the padded audio, the kept video.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "audio_capture/audio_mux.h"
#include "audio_capture/wav_writer.h"
#include "media/log_capture.h"
#include "media/media_test_util.h"
#include "media_io/h264_file_writer.h"
#include "media_io/media_device.h"
#include "os/fs/fs.h"
#include "os/fs/scoped_temp_dir.h"

namespace fs = std::filesystem;
using namespace pv::audio_capture;
using namespace pv::media_io;

namespace {

struct TempDir : pv::os::ScopedTempDir {
  TempDir() : ScopedTempDir("pv-mux-it") {}
};

constexpr uint32_t video_frames = 90;  // 3 s at 30 fps

// A 3 s recording video, written once and copied into each test's folder.
const fs::path& recorded_video() {
  static TempDir dir;
  static fs::path file = [] {
    auto f = dir.path / "raw_video.mp4";
    auto device = create_d3d11_device().value();
    auto encoder = mf_sink_writer_new(f, 320, 240, 320, 240, 30, 1'000'000, device.device_manager).value();
    auto texture = device.device->create_texture_2d({320, 240}).value();
    for (uint64_t i = 0; i < video_frames; ++i) {
      pv::testing::paint_test_frame(*texture, i);
      (void)dxgi_texture_sample(encoder, texture, frame_time_100ns(i, 30), frame_duration_100ns(30));
    }
    (void)mf_sink_writer_finalize(std::move(encoder));
    return f;
  }();
  return file;
}

// A float stereo WAV at 48 kHz holding a tone of the given length (0: the header alone).
void write_tone(const fs::path& path, double seconds, double hz) {
  auto format = pv::os::audio::float_extensible_format(2, 48000, 3).bytes;
  auto w = WavWriter::create(path, format).value();
  std::vector<float> samples;
  for (size_t i = 0; i < size_t(seconds * 48000); ++i) {
    float s = 0.3f * static_cast<float>(std::sin(2 * M_PI * hz * i / 48000.0));
    samples.push_back(s);
    samples.push_back(s);
  }
  ASSERT_TRUE(w.write_samples({reinterpret_cast<const uint8_t*>(samples.data()), samples.size() * 4}));
  ASSERT_TRUE(finalize_wav_header(w));
}

std::map<std::string, std::string> probe_audio(const fs::path& file) {
  auto out = pv::os::run({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_streams", "-of",
                          "default=noprint_wrappers=1", file.string()});
  std::map<std::string, std::string> fields;
  std::istringstream lines(out ? out->stdout_text : "");
  for (std::string line; std::getline(lines, line);) {
    auto eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

// Top-level box types of an MP4, in order.
std::vector<std::string> top_level_boxes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> boxes;
  uint64_t at = 0, size = fs::file_size(file);
  while (at + 8 <= size) {
    unsigned char h[16];
    in.seekg(static_cast<std::streamoff>(at));
    in.read(reinterpret_cast<char*>(h), 8);
    uint64_t len = uint64_t(h[0]) << 24 | h[1] << 16 | h[2] << 8 | h[3];
    boxes.emplace_back(reinterpret_cast<char*>(h + 4), 4);
    if (len == 1) {
      in.read(reinterpret_cast<char*>(h + 8), 8);
      len = 0;
      for (int i = 8; i < 16; ++i) len = len << 8 | h[i];
    }
    if (len < 8) break;
    at += len;
  }
  return boxes;
}

struct Folder {
  TempDir dir;
  fs::path video = dir.path / "raw_video.mp4";
  Folder() { fs::copy_file(recorded_video(), video); }
  fs::path operator/(const char* name) const { return dir.path / name; }
};

}  // namespace

TEST(MuxIt, BothSourcesBecomeOneMixedTrackOfTheVideosLength) {
  Folder f;
  write_tone(f / "raw_audio.wav", 3.0, 440);
  write_tone(f / "raw_system_audio.wav", 2.0, 660);
  auto outcome = mux_recording_audio(f.video, f.dir.path, std::nullopt);
  ASSERT_TRUE(outcome) << outcome.error().to_string();
  EXPECT_EQ(outcome->final_path, f / "raw.mp4");
  EXPECT_TRUE(outcome->warnings.empty());
  EXPECT_FALSE(fs::exists(f.video));
  EXPECT_FALSE(fs::exists(f / "raw_muxed.mp4"));
  EXPECT_TRUE(fs::exists(f / "raw_audio.wav"));
  EXPECT_TRUE(fs::exists(f / "raw_system_audio.wav"));
  EXPECT_EQ(pv::testing::probe_video(f / "raw.mp4", true)["nb_read_frames"], "90");
  auto a = probe_audio(f / "raw.mp4");
  EXPECT_EQ(a["codec_name"], "aac");
  EXPECT_NEAR(std::stod(a["duration"]), 3.0, 0.2);
  auto boxes = top_level_boxes(f / "raw.mp4");
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], "moov");  // the index at the front
}

TEST(MuxIt, ShortAudioIsPaddedNotTheVideoCut) {
  Folder f;
  write_tone(f / "raw_audio.wav", 1.0, 440);
  ASSERT_TRUE(mux_recording_audio(f.video, f.dir.path, std::nullopt));
  EXPECT_EQ(pv::testing::probe_video(f / "raw.mp4", true)["nb_read_frames"], "90");
  // -shortest stops the padded audio within a few of its frames after the video's end.
  EXPECT_NEAR(std::stod(probe_audio(f / "raw.mp4")["duration"]), 3.0, 0.2);
}

TEST(MuxIt, HeaderOnlyWavKeepsTheWholeVideoInAnOrdinaryFile) {
  Folder f;
  write_tone(f / "raw_system_audio.wav", 0, 440);  // 68 bytes: the extensible header alone
  std::ofstream(f / "raw.mp4") << "an older file";
  auto outcome = mux_recording_audio(f.video, f.dir.path, std::nullopt);
  ASSERT_TRUE(outcome) << outcome.error().to_string();
  EXPECT_FALSE(fs::exists(f.video));
  auto v = pv::testing::probe_video(f / "raw.mp4", true);
  EXPECT_EQ(v["nb_read_frames"], "90");
  EXPECT_TRUE(probe_audio(f / "raw.mp4").empty());
  auto boxes = top_level_boxes(f / "raw.mp4");
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "moof"), 0);  // no longer in fragments
  EXPECT_EQ(boxes[1], "moov");
}

TEST(MuxIt, FailedAudioThreadIsAWarningAndTheRestIsMuxed) {
  Folder f;
  write_tone(f / "raw_audio.wav", 3.0, 440);
  AudioCapture capture;
  auto result = std::make_shared<std::optional<pv::Status>>();
  capture.system_audio.emplace(std::jthread([result] { *result = pv::Error("the audio device was removed"); }), result);
  pv::testing::LogCapture log;
  auto outcome = mux_recording_audio(f.video, f.dir.path, std::move(capture));
  ASSERT_TRUE(outcome) << outcome.error().to_string();
  ASSERT_EQ(outcome->warnings.size(), 1u);
  EXPECT_EQ(outcome->warnings[0], "Audio capture failed during the recording: the audio device was removed");
  EXPECT_TRUE(log.contains("warning Audio capture failed during the recording: the audio device was removed"));
  EXPECT_EQ(probe_audio(f / "raw.mp4")["codec_name"], "aac");
}

TEST(MuxIt, ToolFailureKeepsTheVideoAndReportsTheToolsText) {
  Folder f;
  // A WAV whose format no decoder knows: it counts (a sample frame follows the header) but the tool fails.
  std::vector<uint8_t> format = {0x34, 0x12, 2, 0, 0x80, 0xBB, 0, 0, 0x00, 0xEE, 0x02, 0, 4, 0, 16, 0};
  auto w = WavWriter::create(f / "raw_audio.wav", format).value();
  ASSERT_TRUE(w.write_silence(4000));
  ASSERT_TRUE(finalize_wav_header(w));
  auto outcome = mux_recording_audio(f.video, f.dir.path, std::nullopt);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().to_string().rfind("failed to mux the audio: ", 0), 0u) << outcome.error().to_string();
  EXPECT_GT(outcome.error().to_string().size(), std::string("failed to mux the audio: ").size());
  EXPECT_TRUE(fs::exists(f.video));
  EXPECT_FALSE(fs::exists(f / "raw.mp4"));
  EXPECT_FALSE(fs::exists(f / "raw_muxed.mp4"));
}
