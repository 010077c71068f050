// A recording whose X server goes away in the middle: the capture thread's failure must reach the caller of
// the stop, and what was recorded until then must stay a playable file. Each back end gets an X server of its
// own, which the test kills.
#include <gtest/gtest.h>

#include <cstdlib>

#include "capture/capture_harness.h"
#include "capture/capture_targets.h"
#include "capture/private_display.h"
#include "media/media_test_util.h"
#include "os/fs/fs.h"

namespace pv::testing {
namespace {

using namespace std::chrono_literals;

struct LostServerCase {
  const char* backend;  // the value of the back-end setting
  const char* error;    // how the stop's error begins
};

class LostServerTest : public ::testing::TestWithParam<LostServerCase> {};

TEST_P(LostServerTest, TheStopFailsAndTheFramesSoFarStayPlayable) {
  PrivateDisplay display;
  display.SetUp();
  setenv(capture::capture_backend_env, GetParam().backend, 1);
  auto dir = os::make_private_temp_dir("pennyvale-lost-server");
  ASSERT_TRUE(dir);
  uint64_t dropped = 0;
  {
    Recording recording(capture_config(*dir, desktop::DisplayTarget{1}, 1280, 720));
    ASSERT_TRUE(recording.wait_first_frame(120s));  // a cap for a loaded machine, no cost otherwise
    ASSERT_TRUE(recording.wait_frames(15, 500ms, 120s));
    display.kill_server();
    // The capture side notices the lost connection on its own.
    ASSERT_TRUE(recording.wait_failure(120s));
    auto outcome = recording.stop();
    ASSERT_FALSE(outcome) << "a recording that lost its screen must not stop as a success";
    EXPECT_EQ(outcome.error().to_string().rfind(GetParam().error, 0), 0u) << outcome.error().to_string();
    dropped = recording.shared().dropped_frames.load();
  }
  const auto file = std::filesystem::exists(*dir / "raw.mp4") ? *dir / "raw.mp4" : *dir / "raw_video.mp4";
  auto probe = probe_video(file, true);
  EXPECT_EQ(probe["codec_name"], "h264") << file;
  // Every frame tick up to the loss is in the file: a frame of its own, or (a tick the encoder was too slow
  // for) the time of the frame before.
  const int stored = std::stoi(probe["nb_read_frames"].empty() ? "0" : probe["nb_read_frames"]);
  EXPECT_GE(stored, 1);
  EXPECT_GE(static_cast<uint64_t>(stored) + dropped, 15u) << stored << " stored, " << dropped << " dropped";
  unsetenv(capture::capture_backend_env);
  display.TearDown();
  std::error_code ec;
  std::filesystem::remove_all(*dir, ec);
}

INSTANTIATE_TEST_SUITE_P(Backends, LostServerTest,
                         ::testing::Values(LostServerCase{"primary",
                                                          "Screen capture ended: the X server connection was lost"},
                                           LostServerCase{"fallback", "AcquireNextFrame failed: "}),
                         [](const auto& test) { return std::string(test.param.backend); });

}  // namespace
}  // namespace pv::testing
