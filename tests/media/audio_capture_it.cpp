// Captures from the test services' sound server while tones play into the speaker sink and the mic feed.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "audio_capture/audio_capture.h"
#include "media/log_capture.h"
#include "media/sound_fixtures.h"
#include "media/wav_reader.h"
#include "os/fs/fs.h"
#include "os/fs/scoped_temp_dir.h"
#include "os/process/process.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace pv::audio_capture;
using pv::testing::Tone;
using pv::testing::wait_data_flows;

namespace {

struct TempDir : pv::os::ScopedTempDir {
  TempDir() : ScopedTempDir("pv-audio-it") {}
};

double seconds_between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

uint64_t now_ns() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

}  // namespace

TEST(AudioCaptureIt, BothSourcesRecordTheirTonesForTheRecordingsLength) {
  TempDir dir;
  struct Expect {
    const char* file;
    const char* sink;
    int hz;
  } files[] = {{"raw_system_audio.wav", "speaker", 700}, {"raw_audio.wav", "micfeed", 1300}};
  Tone speaker(dir.path, files[0].sink, files[0].hz);
  Tone mic(dir.path, files[1].sink, files[1].hz);
  ASSERT_TRUE(speaker.wait_playing(20s));
  ASSERT_TRUE(mic.wait_playing(20s));

  pv::testing::LogCapture log;
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto clock = std::make_shared<pv::PauseClock>();
  const auto asked = std::chrono::steady_clock::now();
  auto capture = start_audio_capture(true, true, dir.path, stop, clock);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(capture) << capture.error().to_string();
  ASSERT_TRUE(capture->has_value());
  // A sink that renders ahead in long blocks feeds its monitor late at first (the capture writes that time as
  // silence); the three seconds of tone count from when both sources deliver.
  for (const auto& e : files) EXPECT_TRUE(wait_data_flows(dir.path / e.file, 20s)) << e.file;
  const auto flowing = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(3s);
  const auto stopped = std::chrono::steady_clock::now();
  stop->store(true);
  ASSERT_TRUE(join_audio_capture(std::move(**capture)));

  // How much may go either way: a packet or two at each end, and the thread's rounds of polling.
  constexpr double kLengthSlack = 0.3;
  // What a found span leaves out at its ends: an edge block each side and the last, incomplete block.
  constexpr double kSpanEdges = 3 * pv::testing::WavContents::tone_block_seconds;
  for (const auto& e : files) {
    SCOPED_TRACE(e.file);
    auto wav = pv::testing::read_wav(dir.path / e.file);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->format_tag, 3);  // float samples in an extensible header
    EXPECT_EQ(wav->header_size, 68u);
    EXPECT_EQ(wav->riff_size, wav->file_size - 8);
    EXPECT_EQ(wav->data_size, wav->file_size - wav->header_size);
    // The file keeps to the wall clock from its start, which lies within the start call.
    EXPECT_GE(wav->seconds(), seconds_between(started, stopped) - kLengthSlack);
    EXPECT_LE(wav->seconds(), seconds_between(asked, stopped) + kLengthSlack);
    // The tone played all along, so it fills the file from the first data to the end, at its own level.
    auto span = wav->tone_span(e.hz, Tone::kAmplitude);
    ASSERT_TRUE(span) << "no " << e.hz << " Hz tone in the file";
    EXPECT_GE(span->seconds, seconds_between(flowing, stopped) - kLengthSlack - kSpanEdges);
    EXPECT_LE(span->end_gap_seconds, kSpanEdges);
    const double amplitude = wav->tone_level(e.hz, span->begin, span->end);
    EXPECT_NEAR(amplitude, Tone::kAmplitude, Tone::kAmplitude * 0.1);
  }
  EXPECT_TRUE(log.contains("info system audio capture started"));
  EXPECT_TRUE(log.contains("info microphone capture finished"));
}

TEST(AudioCaptureIt, PausedTimeIsDroppedAndOnlyTheMicrophoneFileIsMade) {
  TempDir dir;
  pv::testing::LogCapture log;
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto clock = std::make_shared<pv::PauseClock>();
  const auto asked = std::chrono::steady_clock::now();
  auto capture = start_audio_capture(false, true, dir.path, stop, clock);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(capture) << capture.error().to_string();
  // The test server's null sinks feed their monitors in blocks of up to 2 s at first; pause once data flows.
  EXPECT_TRUE(wait_data_flows(dir.path / "raw_audio.wav", 20s));
  std::this_thread::sleep_for(200ms);
  const auto paused = std::chrono::steady_clock::now();
  clock->pause(now_ns());
  std::this_thread::sleep_for(1s);
  const auto resumed = std::chrono::steady_clock::now();
  clock->resume(now_ns());
  std::this_thread::sleep_for(500ms);
  const auto stopped = std::chrono::steady_clock::now();
  stop->store(true);
  ASSERT_TRUE(join_audio_capture(std::move(**capture)));
  EXPECT_FALSE(fs::exists(dir.path / "raw_system_audio.wav"));
  auto wav = pv::testing::read_wav(dir.path / "raw_audio.wav");
  ASSERT_TRUE(wav);
  // The file holds the time before the pause and after it, not the second in between (which a file that
  // ignored the pause would add).
  constexpr double kLengthSlack = 0.3;
  const double after_resume = seconds_between(resumed, stopped);
  EXPECT_GE(wav->seconds(), seconds_between(started, paused) + after_resume - kLengthSlack);
  EXPECT_LE(wav->seconds(), seconds_between(asked, paused) + after_resume + kLengthSlack);
  EXPECT_EQ(log.count_containing("capture started"), 1u);
  EXPECT_TRUE(log.contains("info microphone capture started"));
}

TEST(AudioCaptureIt, NoSoundServerFailsTheStartAndSetsTheStopFlag) {
  TempDir dir;
  const char* saved = getenv("PULSE_SERVER");
  std::string server = saved ? saved : "";
  setenv("PULSE_SERVER", (dir.path / "no-such-socket").c_str(), 1);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto capture = start_audio_capture(false, true, dir.path, stop, std::make_shared<pv::PauseClock>());
  setenv("PULSE_SERVER", server.c_str(), 1);
  ASSERT_FALSE(capture);
  EXPECT_EQ(capture.error().to_string().rfind("Unable to start microphone: cannot connect to the sound server", 0), 0u)
      << capture.error().to_string();
  EXPECT_TRUE(stop->load());
}

TEST(AudioCaptureIt, SilentSoundServerFailsTheStartInsteadOfHangingIt) {
  // A server socket that takes connections and never answers: the start must fail on its own, in bounded time.
  TempDir dir;
  auto socket_path = dir.path / "silent-socket";
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  const char* saved = getenv("PULSE_SERVER");
  std::string server = saved ? saved : "";
  setenv("PULSE_SERVER", ("unix:" + socket_path.string()).c_str(), 1);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto started = std::chrono::steady_clock::now();
  auto capture = start_audio_capture(false, true, dir.path, stop, std::make_shared<pv::PauseClock>());
  auto took = std::chrono::steady_clock::now() - started;
  setenv("PULSE_SERVER", server.c_str(), 1);
  ::close(listener);
  ASSERT_FALSE(capture);
  EXPECT_EQ(capture.error().to_string(),
            "Unable to start microphone: cannot connect to the sound server: the sound server did not "
            "answer in time");
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_TRUE(stop->load());
}
