// Captures from the test services' sound server while tones play into the speaker sink and the mic feed.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "media/log_capture.h"
#include "media/wav_reader.h"
#include "os/fs/fs.h"
#include "os/fs/scoped_temp_dir.h"
#include "os/process/process.h"
#include "pal/windows/audio_capture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace pv::pal;

namespace {

struct TempDir : pv::os::ScopedTempDir {
  TempDir() : ScopedTempDir("pv-audio-it") {}
};

// Plays a generated sine tone into a sink until the object goes away.
class Tone {
public:
  Tone(const fs::path& dir, const std::string& sink, int hz, int seconds) {
    auto file = dir / ("tone" + std::to_string(hz) + ".wav");
    auto made = pv::os::run({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", file.string(), "synth",
                             std::to_string(seconds), "sine", std::to_string(hz), "vol", "0.5"});
    EXPECT_TRUE(made && made->status.success());
    pv::os::SpawnOptions options;
    options.argv = {"paplay", "-d", sink, file.string()};
    auto child = pv::os::ChildProcess::spawn(std::move(options));
    EXPECT_TRUE(child) << child.error().to_string();
    if (child) child_.emplace(std::move(*child));
  }

private:
  std::optional<pv::os::ChildProcess> child_;  // killed and reaped when dropped
};

uint64_t now_ns() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

}  // namespace

TEST(AudioCaptureIt, BothSourcesRecordTheirTonesForTheRecordingsLength) {
  TempDir dir;
  Tone speaker(dir.path, "speaker", 440, 6);
  Tone mic(dir.path, "micfeed", 1000, 6);
  std::this_thread::sleep_for(300ms);  // let both tones reach their sinks

  pv::testing::LogCapture log;
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto clock = std::make_shared<pv::recorder::PauseClock>();
  auto capture = start_audio_capture(true, true, dir.path, stop, clock);
  ASSERT_TRUE(capture) << capture.error().to_string();
  ASSERT_TRUE(capture->has_value());
  std::this_thread::sleep_for(3s);
  stop->store(true);
  ASSERT_TRUE(join_audio_capture(std::move(**capture)));

  struct Expect {
    const char* file;
    double hz;
  } files[] = {{"raw_system_audio.wav", 440}, {"raw_audio.wav", 1000}};
  for (const auto& e : files) {
    SCOPED_TRACE(e.file);
    auto wav = pv::testing::read_wav(dir.path / e.file);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->format_tag, 3);  // float samples in an extensible header
    EXPECT_EQ(wav->header_size, 68u);
    EXPECT_EQ(wav->riff_size, wav->file_size - 8);
    EXPECT_EQ(wav->data_size, wav->file_size - wav->header_size);
    EXPECT_NEAR(wav->seconds(), 3.0, 0.3);
    auto last = wav->tail(1.0);
    EXPECT_GT(last.rms(), 0.1);
    EXPECT_NEAR(last.frequency(), e.hz, e.hz * 0.05);
  }
  EXPECT_TRUE(log.contains("info Windows system audio capture started"));
  EXPECT_TRUE(log.contains("info Windows microphone audio capture finished"));
}

TEST(AudioCaptureIt, PausedTimeIsDroppedAndOnlyTheMicrophoneFileIsMade) {
  TempDir dir;
  pv::testing::LogCapture log;
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto clock = std::make_shared<pv::recorder::PauseClock>();
  auto capture = start_audio_capture(false, true, dir.path, stop, clock);
  ASSERT_TRUE(capture) << capture.error().to_string();
  // The test server's null sinks feed their monitors in blocks of up to 2 s at first; pause once data flows.
  std::this_thread::sleep_for(2200ms);
  clock->pause(now_ns());
  std::this_thread::sleep_for(1s);
  clock->resume(now_ns());
  std::this_thread::sleep_for(500ms);
  stop->store(true);
  ASSERT_TRUE(join_audio_capture(std::move(**capture)));
  EXPECT_FALSE(fs::exists(dir.path / "raw_system_audio.wav"));
  auto wav = pv::testing::read_wav(dir.path / "raw_audio.wav");
  ASSERT_TRUE(wav);
  EXPECT_NEAR(wav->seconds(), 2.7, 0.3);
  EXPECT_EQ(log.count_containing("capture started"), 1u);
  EXPECT_TRUE(log.contains("info Windows microphone audio capture started"));
}

TEST(AudioCaptureIt, NoSoundServerFailsTheStartAndSetsTheStopFlag) {
  TempDir dir;
  const char* saved = getenv("PULSE_SERVER");
  std::string server = saved ? saved : "";
  setenv("PULSE_SERVER", (dir.path / "no-such-socket").c_str(), 1);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto capture = start_audio_capture(false, true, dir.path, stop, std::make_shared<pv::recorder::PauseClock>());
  setenv("PULSE_SERVER", server.c_str(), 1);
  ASSERT_FALSE(capture);
  EXPECT_EQ(capture.error().to_string().rfind("Unable to start Windows microphone audio: cannot connect to the sound server", 0), 0u)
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
  auto capture = start_audio_capture(false, true, dir.path, stop, std::make_shared<pv::recorder::PauseClock>());
  auto took = std::chrono::steady_clock::now() - started;
  setenv("PULSE_SERVER", server.c_str(), 1);
  ::close(listener);
  ASSERT_FALSE(capture);
  EXPECT_EQ(capture.error().to_string(),
            "Unable to start Windows microphone audio: cannot connect to the sound server: the sound server did not "
            "answer in time");
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_TRUE(stop->load());
}
