// Recordings of displays, windows and areas through the video capture thread with each back end, on a private
// X server, checked by decoding the finished raw.mp4 with the real ffmpeg.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "audio_capture/audio_mux.h"
#include "capture/capture_harness.h"
#include "capture/capture_targets.h"
#include "capture/private_display.h"
#include "desktop/displays.h"
#include "media/log_capture.h"
#include "media/media_test_util.h"
#include "os/fs/fs.h"

namespace pv::testing {
namespace {

using namespace std::chrono_literals;

auto* const display_env = ::testing::AddGlobalTestEnvironment(new PrivateDisplay());

// A count from the encoder ticker's stop line: the number before `label` (the line must be there).
int ticker_count(const LogCapture& log, const char* label) {
  const auto count = log.count_before(label);
  EXPECT_TRUE(count) << "no encoder ticker stop line with \"" << label << "\"";
  return static_cast<int>(count.value_or(0));
}

struct Backend {
  const char* backend;  // the value of the back-end setting
};

class RecordTest : public BackendFolderTest<Backend> {
protected:
  bool fallback() const { return std::string(GetParam().backend) == "fallback"; }

  capture::CaptureConfig config(desktop::CaptureTarget target, uint32_t width, uint32_t height) {
    return capture_config(dir_, std::move(target), width, height);
  }
};

TEST_P(RecordTest, ADisplayRecordsThreeSecondsOfTheAnimation) {
  auto window = TestWindowProcess::open(PV_TEST_WINDOW, 200, 200, 400, 300, 200, false);
  ASSERT_TRUE(window);
  LogCapture log;
  Recording recording(config(desktop::DisplayTarget{1}, 1920, 1080));
  ASSERT_TRUE(recording.wait_first_frame(10s));
  // At least 3 s, and on until the video holds 1.5 s of it: the animation samples below need that many.
  EXPECT_TRUE(recording.wait_frames(45, 3s)) << "the video must hold most of the recording";
  const auto stop_at = std::chrono::steady_clock::now();
  auto outcome = recording.stop();
  const auto stopped_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(outcome) << outcome.error().to_string();
  EXPECT_EQ(outcome->final_path, dir_ / "raw.mp4");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "raw_video.mp4"));

  auto probe = probe_video(outcome->final_path, true);
  EXPECT_EQ(probe["codec_name"], "h264");
  EXPECT_EQ(probe["width"], "1920");
  EXPECT_EQ(probe["height"], "1080");
  const int decoded = std::stoi(probe["nb_read_frames"]);
  // The recording's time at 30 fps, a few frames either way. An encoder that cannot keep up on a loaded
  // machine leaves ticks out (the frame before lasts over them); written plus left out plus owed must still be
  // the wall clock, from the first frame to the stop (which the ticker sees by the time the stop returns).
  const int behind = ticker_count(log, " ticks behind at stop"), skipped = ticker_count(log, " skipped (");
  EXPECT_EQ(static_cast<uint64_t>(decoded + skipped), recording.frames());
  const int frames = decoded + skipped;
  const auto first_at = recording.first_frame_at();
  ASSERT_TRUE(first_at);
  auto ticks_until = [&](std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(t - *first_at).count() * 30;
  };
  EXPECT_GE(frames + behind, ticks_until(stop_at) - 3) << frames << " written, " << behind << " owed";
  EXPECT_LE(frames + behind, ticks_until(stopped_at) + 3) << frames << " written, " << behind << " owed";
  EXPECT_GE(frames, 45);
  auto events = recording.events();
  ASSERT_EQ(events.size(), recording.frames());
  for (size_t i = 0; i < events.size(); ++i) ASSERT_EQ(events[i].frame_index, i);

  std::set<int> colours;
  // Two palette steps apart, so consecutive samples differ while the window animates (three steps would
  // alternate between two colours).
  for (double t : {0.3, 0.7, 1.1, 1.5, 1.9, 2.3, 2.7}) {
    if (t * 30 >= frames - 1) break;
    auto frame = frame_at(outcome->final_path, t);
    ASSERT_EQ(frame.size(), 1920u * 1080u * 4u);
    const int index = palette_index(frame, 1920, 400, 350);
    EXPECT_GE(index, 0) << "at " << t << " s the window shows none of its colours";
    colours.insert(index);
  }
  EXPECT_GE(colours.size(), 2u) << "the animation must be visible";
}

TEST_P(RecordTest, AWindowThatIsPartlyCoveredRecordsItsOwnPixels) {
  auto target = TestWindowProcess::open(PV_TEST_WINDOW, 600, 300, 400, 300, 0, true, "0000ff");
  ASSERT_TRUE(target);
  auto info = listed_window(target->id());
  ASSERT_TRUE(info) << "the test window is not listed";
  // A yellow window covers the right half of the target.
  auto cover = TestWindowProcess::open(PV_TEST_WINDOW, info->x + static_cast<int>(info->width) / 2, info->y - 20,
                                       info->width, info->height + 40, 0, false, "ffff00");
  ASSERT_TRUE(cover);
  const desktop::WindowTarget w = window_target(*info);
  Recording recording(config(w, info->width, info->height));
  ASSERT_TRUE(recording.wait_first_frame(10s));
  ASSERT_TRUE(recording.wait_frames(30, 1s));  // the frame at 0.5 s below lies well inside
  auto outcome = recording.stop();
  ASSERT_TRUE(outcome) << outcome.error().to_string();
  const uint32_t width = info->width & ~1u, height = info->height & ~1u;
  auto probe = probe_video(outcome->final_path);
  EXPECT_EQ(probe["width"], std::to_string(width));
  EXPECT_EQ(probe["height"], std::to_string(height));
  auto frame = frame_at(outcome->final_path, 0.5);
  ASSERT_EQ(frame.size(), size_t{width} * height * 4);
  // The uncovered part is the window's blue on both paths.
  EXPECT_EQ(palette_index(frame, width, width / 4, height * 3 / 4), 2);
  if (fallback()) {
    // The duplication path crops the monitor: it shows what covers the window.
    EXPECT_EQ(palette_index(frame, width, width * 3 / 4, height * 3 / 4), 3);
  } else {
    EXPECT_EQ(palette_index(frame, width, width * 3 / 4, height * 3 / 4), 2) << "the covered half is the window's own";
  }
}

TEST_P(RecordTest, AnAreaRecordsItsRectangle) {
  auto window = TestWindowProcess::open(PV_TEST_WINDOW, 1000, 600, 300, 200, 200, false);
  ASSERT_TRUE(window);
  Recording recording(config(desktop::AreaTarget{950, 550, 400, 300, 1}, 400, 300));
  ASSERT_TRUE(recording.wait_first_frame(10s));
  ASSERT_TRUE(recording.wait_frames(30, 1s));  // the frame at 0.5 s below lies well inside
  auto outcome = recording.stop();
  ASSERT_TRUE(outcome) << outcome.error().to_string();
  auto probe = probe_video(outcome->final_path);
  EXPECT_EQ(probe["width"], "400");
  EXPECT_EQ(probe["height"], "300");
  auto frame = frame_at(outcome->final_path, 0.5);
  ASSERT_EQ(frame.size(), 400u * 300u * 4u);
  EXPECT_GE(palette_index(frame, 400, 200, 150), 0) << "the window sits in the middle of the area";
  EXPECT_EQ(palette_index(frame, 400, 10, 10), -1) << "the corner is outside the window";
}

TEST_P(RecordTest, AStillScreenConfirmsItsFirstFrameAtOnce) {
  auto window = TestWindowProcess::open(PV_TEST_WINDOW, 100, 700, 300, 200, 0, false, "00ff00");
  ASSERT_TRUE(window);  // shown: nothing changes on the screen from here on
  Recording recording(config(desktop::AreaTarget{100, 700, 300, 200, 1}, 300, 200));
  auto first = recording.wait_first_frame(5s);
  ASSERT_TRUE(first) << "no first frame from a still screen";
  EXPECT_LT(first->count(), 3000);
  // The last image is written on every tick, though nothing changes: the frames keep coming.
  EXPECT_TRUE(recording.wait_frames(27, 1s)) << "only " << recording.frames() << " frames from a still screen";
  auto outcome = recording.stop();
  ASSERT_TRUE(outcome) << outcome.error().to_string();
  auto frame = frame_at(outcome->final_path, 0.5);
  EXPECT_EQ(palette_index(frame, 300, 150, 100), 1);
}

TEST_P(RecordTest, SystemAudioIsMuxedIntoTheFinalFile) {
  if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "no sound server in this environment";
  auto window = TestWindowProcess::open(PV_TEST_WINDOW, 300, 300, 200, 200, 200, false);
  ASSERT_TRUE(window);
  capture::CaptureConfig c = config(desktop::AreaTarget{300, 300, 200, 200, 1}, 200, 200);
  c.audio_enabled = true;
  Recording recording(std::move(c));
  ASSERT_TRUE(recording.wait_first_frame(10s));
  std::this_thread::sleep_for(3s);
  auto outcome = recording.stop();
  ASSERT_TRUE(outcome) << outcome.error().to_string();
  for (const std::string& warning : outcome->warnings) ADD_FAILURE() << warning;
  EXPECT_TRUE(audio_capture::wav_counts_as_audio(dir_ / "raw_system_audio.wav"));
  auto streams = os::run(
      {"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", outcome->final_path.string()});
  ASSERT_TRUE(streams);
  EXPECT_NE(streams->stdout_text.find("video"), std::string::npos);
  EXPECT_NE(streams->stdout_text.find("audio"), std::string::npos) << "the mux adds the recorded audio";
}

INSTANTIATE_TEST_SUITE_P(Backends, RecordTest, ::testing::Values(Backend{"primary"}, Backend{"fallback"}),
                         [](const auto& param_info) { return std::string(param_info.param.backend); });

TEST(PrimaryWindow, AResizedWindowKeepsRecordingAtItsFirstSize) {
  setenv(capture::capture_backend_env, "primary", 1);
  auto dir = os::make_private_temp_dir("pennyvale-capture-resize");
  ASSERT_TRUE(dir);
  auto target = TestWindowProcess::open(PV_TEST_WINDOW, 500, 400, 400, 300, 200, true);
  ASSERT_TRUE(target);
  auto info = listed_window(target->id());
  ASSERT_TRUE(info);
  const desktop::WindowTarget w = window_target(*info);
  capture::CaptureConfig c;
  c.output_dir = *dir;
  c.target = w;
  c.frame_rate = 30;
  c.capture_width = info->width;
  c.capture_height = info->height;
  LogCapture log;
  {
    Recording recording(std::move(c));
    ASSERT_TRUE(recording.wait_first_frame(10s));
    // Each size holds for 0.7 s and for 20 frames of the video at least.
    ASSERT_TRUE(recording.wait_frames(20, 700ms));
    const std::string id = std::to_string(target->id());
    ASSERT_TRUE(os::run({"xdotool", "windowsize", id, "600", "450"}));
    ASSERT_TRUE(recording.wait_frames(recording.frames() + 20, 700ms));
    ASSERT_TRUE(os::run({"xdotool", "windowsize", id, "200", "150"}));
    ASSERT_TRUE(recording.wait_frames(recording.frames() + 20, 700ms));
    auto outcome = recording.stop();
    ASSERT_TRUE(outcome) << outcome.error().to_string();
    // The video went on through both resizes, at the size it started with.
    EXPECT_GE(recording.frames(), 50u);
    auto probe = probe_video(outcome->final_path, true);
    EXPECT_EQ(probe["width"], std::to_string(info->width & ~1u));
    // Frames the encoder had no time for are left out of the file, their time shown by the frame before.
    EXPECT_EQ(std::stoi(probe["nb_read_frames"]) + ticker_count(log, " skipped ("),
              static_cast<int>(recording.frames()));
    // After shrinking, the window's colours sit in the top-left corner and the rest is black.
    auto frame = frame_at(outcome->final_path, static_cast<double>(recording.frames() - 3) / 30);
    const uint32_t width = info->width & ~1u, height = info->height & ~1u;
    ASSERT_EQ(frame.size(), size_t{width} * height * 4);
    EXPECT_GE(palette_index(frame, width, 100, 90), 0);
    EXPECT_LT(frame[(size_t{height - 4} * width + (width - 4)) * 4 + 1], 30) << "outside the shrunk window is black";
  }
  unsetenv(capture::capture_backend_env);
  std::error_code ec;
  std::filesystem::remove_all(*dir, ec);
}

// In front of the real sink: passes every sample on for `healthy`, then fails every write as a full disk does.
class FailingAfter final : public media_io::SampleSink {
public:
  FailingAfter(std::unique_ptr<media_io::SampleSink> inner, std::chrono::milliseconds healthy)
      : inner_(std::move(inner)), fails_from_(std::chrono::steady_clock::now() + healthy) {}
  Status write_sample(uint32_t stream_index, const os::media::Sample& sample) override {
    if (std::chrono::steady_clock::now() >= fails_from_) return Error("No space left on device (os error 28)");
    return inner_->write_sample(stream_index, sample);
  }
  Status finalize() override { return inner_->finalize(); }

private:
  std::unique_ptr<media_io::SampleSink> inner_;
  std::chrono::steady_clock::time_point fails_from_;
};

// The fallback writes through the same file writer as the primary back end: a write that fails ends the video
// at once, the frames before it stay a playable file, and the program goes on.
TEST(FallbackWriter, AFailedWriteEndsTheVideoButNotTheProgram) {
  setenv(capture::capture_backend_env, "fallback", 1);
  auto dir = os::make_private_temp_dir("pennyvale-capture-failing");
  ASSERT_TRUE(dir);
  LogCapture log;
  {
    capture::CaptureConfig config = capture_config(*dir, desktop::DisplayTarget{1}, 1920, 1080);
    config.wrap_video_sink = [](std::unique_ptr<media_io::SampleSink> sink) -> std::unique_ptr<media_io::SampleSink> {
      return std::make_unique<FailingAfter>(std::move(sink), 1000ms);
    };
    Recording recording(std::move(config));
    ASSERT_TRUE(recording.wait_first_frame(60s));  // a cap for a loaded machine, no cost otherwise
    ASSERT_TRUE(recording.wait_failure(60s));
    const uint64_t frames_after_failure = recording.frames();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(recording.frames(), frames_after_failure) << "no frames are counted after the failed write";
    auto outcome = recording.stop();
    ASSERT_FALSE(outcome) << "a take whose video stopped must not stop as a success";
    EXPECT_EQ(outcome.error().to_string(), "Failed to write texture: No space left on device (os error 28)");
  }
  EXPECT_EQ(log.count_containing("Failed to write texture: No space left on device"), 1u);
  const auto file = std::filesystem::exists(*dir / "raw.mp4") ? *dir / "raw.mp4" : *dir / "raw_video.mp4";
  auto probe = probe_video(file, true);
  EXPECT_EQ(probe["codec_name"], "h264") << file;
  // About 30 frames were written in the healthy second; a machine too loaded to keep the pace writes fewer.
  EXPECT_GE(std::stoi(probe["nb_read_frames"].empty() ? "0" : probe["nb_read_frames"]), 5) << file;
  unsetenv(capture::capture_backend_env);
  std::error_code ec;
  std::filesystem::remove_all(*dir, ec);
}

}  // namespace
}  // namespace pv::testing
