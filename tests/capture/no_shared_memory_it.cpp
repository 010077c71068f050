// Recording on an X server without the MIT-SHM extension (as nested, remote and some virtual servers are):
// the back-end choice falls back, and the fallback reads the screen with the core protocol alone.
#include <gtest/gtest.h>

#include <iostream>
#include <set>

#include "capture/capture_harness.h"
#include "capture/capture_targets.h"
#include "capture/private_display.h"
#include "desktop/displays.h"
#include "media/log_capture.h"
#include "media/media_test_util.h"
#include "os/capture/capture.h"
#include "os/fs/fs.h"

namespace pv::testing {
namespace {

using namespace std::chrono_literals;

auto* const display_env = ::testing::AddGlobalTestEnvironment(new PrivateDisplay({"-extension", "MIT-SHM"}));

constexpr uint32_t kFps = 30;

class NoSharedMemory : public ::testing::Test {
protected:
  void SetUp() override {
    unsetenv(capture::capture_backend_env);  // the choice itself is under test
    auto dir = os::make_private_temp_dir("pennyvale-no-shm");
    ASSERT_TRUE(dir);
    dir_ = *dir;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  capture::CaptureConfig config(desktop::CaptureTarget target, uint32_t width, uint32_t height) {
    return capture_config(dir_, std::move(target), width, height, kFps);
  }
  std::filesystem::path dir_;
};

// The palette colours that the frames at these times show at (x, y).
std::set<int> colours_at(const std::filesystem::path& file, uint32_t width, uint32_t x, uint32_t y,
                         std::initializer_list<double> times) {
  std::set<int> colours;
  for (double t : times) {
    auto frame = frame_at(file, t);
    const int index = palette_index(frame, width, x, y);
    EXPECT_GE(index, 0) << "at " << t << " s the window shows none of its colours";
    colours.insert(index);
  }
  return colours;
}

TEST_F(NoSharedMemory, TheServerLacksItAndTheChoiceFallsBack) {
  auto support = os::capture::query_support();
  ASSERT_TRUE(support) << support.error().to_string();
  EXPECT_FALSE(support->shared_memory);
  EXPECT_TRUE(support->damage);
  EXPECT_EQ(capture::choose_capture_backend(desktop::DisplayTarget{1}, std::nullopt), capture::CaptureBackend::dxgi);
}

TEST_F(NoSharedMemory, OnlyTheChangedPartOfTheScreenIsReadAgain) {
  auto window = TestWindowProcess::open(PV_TEST_WINDOW, 300, 200, 100, 80, 100, false);
  ASSERT_TRUE(window);
  auto duplication = os::capture::DesktopDuplication::create(os::ScreenRect{0, 0, 1920, 1080});
  ASSERT_TRUE(duplication) << duplication.error().to_string();
  auto first = (*duplication)->acquire_next_frame(100ms);
  ASSERT_TRUE(first) << first.error().to_string();
  ASSERT_TRUE(first->has_value());
  EXPECT_EQ((*duplication)->pixels_read(), 1920u * 1080u) << "the first image is read whole";
  uint64_t images = 0;
  for (int pass = 0; pass < 40 && images < 10; ++pass) {
    auto next = (*duplication)->acquire_next_frame(500ms);
    ASSERT_TRUE(next) << next.error().to_string();
    if (next->has_value()) ++images;
  }
  ASSERT_GE(images, 10) << "the animated window changes ten times a second";
  // Each change repaints the 100 x 80 window alone; a whole monitor would be 2 megapixels every time.
  const uint64_t after_first = (*duplication)->pixels_read() - 1920u * 1080u;
  EXPECT_LE(after_first, images * 100 * 80 * 2) << images << " images cost " << after_first << " pixels";
}

TEST_F(NoSharedMemory, ADisplayRecordsThreeSecondsAtTheFullFrameRate) {
  auto window = TestWindowProcess::open(PV_TEST_WINDOW, 200, 200, 400, 300, 200, false);
  ASSERT_TRUE(window);
  LogCapture log;
  Recording recording(config(desktop::DisplayTarget{1}, 1920, 1080));
  ASSERT_TRUE(recording.wait_first_frame(90s));  // a cap for a loaded machine, no cost otherwise
  const auto first_at = recording.first_frame_at();
  ASSERT_TRUE(first_at);
  // Three seconds, and on until the video holds 1.5 s of them: on a loaded machine the encoder is slower
  // than the ticks come (it leaves ticks out), and the colour samples below need frames.
  std::this_thread::sleep_until(*first_at + 3s);
  EXPECT_TRUE(recording.wait_frames(45, 0s)) << "the video must hold most of the recording";
  const auto stop_at = std::chrono::steady_clock::now();
  auto outcome = recording.stop();
  const auto stopped_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(outcome) << outcome.error().to_string();
  EXPECT_TRUE(log.contains("info Screen capture backend: X11 polled capture (core protocol grabs)"));

  auto probe = probe_video(outcome->final_path, true);
  EXPECT_EQ(probe["width"], "1920");
  EXPECT_EQ(probe["height"], "1080");
  const uint64_t stored = std::stoull(probe["nb_read_frames"]);
  // Ticks the encoder had no time for keep their number but get no frame: the frame before lasts over them.
  const uint64_t skipped = log.count_before(" skipped (").value_or(0);
  EXPECT_EQ(stored + skipped, recording.frames());
  const uint64_t frames = recording.frames();
  // One tick from the first frame to the stop: 90 for three seconds. The ticker ticks on until it sees the
  // stop, somewhere between the call and its return (a loaded machine can take a few tenths of a second).
  const uint64_t owed = log.count_before(" ticks behind at stop").value_or(0);
  auto ticks_until = [&](std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(t - *first_at).count() * kFps;
  };
  const double ticked = static_cast<double>(frames + owed);
  EXPECT_GE(ticked, ticks_until(stop_at) - 4.0) << frames << " ticked, " << owed << " owed";
  EXPECT_LE(ticked, ticks_until(stopped_at) + 4.0) << frames << " ticked, " << owed << " owed";
  EXPECT_GE(frames, 45u);
  EXPECT_TRUE(log.count_before(" of them repeat the image before")) << "the stop counts the repeated ticks";

  const std::set<int> colours = colours_at(outcome->final_path, 1920, 400, 350, {0.3, 0.7, 1.1});
  EXPECT_GE(colours.size(), 2u) << "the animation must be visible";
  if (HasFailure()) {
    for (const std::string& line : log.lines()) std::cerr << line;
  }
}

TEST_F(NoSharedMemory, AWindowRecordsItsOwnRectangle) {
  auto window = TestWindowProcess::open(PV_TEST_WINDOW, 700, 300, 400, 300, 200, true);
  ASSERT_TRUE(window);
  auto info = listed_window(window->id());
  ASSERT_TRUE(info) << "the test window is not listed";
  Recording recording(config(window_target(*info), info->width, info->height));
  ASSERT_TRUE(recording.wait_first_frame(90s));  // the fallback probes the encoders first
  ASSERT_TRUE(recording.wait_frames(45, 1500ms));
  auto outcome = recording.stop();
  ASSERT_TRUE(outcome) << outcome.error().to_string();
  const uint32_t width = info->width & ~1u, height = info->height & ~1u;
  auto probe = probe_video(outcome->final_path);
  EXPECT_EQ(probe["width"], std::to_string(width));
  EXPECT_EQ(probe["height"], std::to_string(height));
  const std::set<int> colours = colours_at(outcome->final_path, width, width / 2, height * 3 / 4, {0.3, 0.7, 1.1});
  EXPECT_GE(colours.size(), 2u) << "the window's animation must be visible";
}

}  // namespace
}  // namespace pv::testing
