// The recording start command inside a Wayland desktop with no X server at all (sway without Xwayland, no
// DISPLAY), run inside the private desktop of run_in_wayland_session.sh: the display list comes from the
// compositor, and display and area takes started as the page starts them (the command's own start and stop,
// with the program's platform services) record the Wayland-native window's changing counter. Checked by
// decoding the finished video with the real ffmpeg.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "capture/capture_harness.h"
#include "capture/video_capture_thread.h"
#include "common/recording_files.h"
#include "desktop/displays.h"
#include "media/media_test_util.h"
#include "os/display/display.h"
#include "os/session/session_kind.h"
#include "projects/project_library.h"
#include "projects/test_fixture.h"
#include "recording_commands/recorder_commands.h"
#include "recording_commands/recording_wiring.h"
#include "wayland/counter_video.h"
#include "wayland/desktop_recorder_services.h"

namespace pv::testing {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kFrameRate = 30;

class WaylandStartRecordingTest : public projects::testing::ProjectsFixture {
protected:
  void SetUp() override {
    ProjectsFixture::SetUp();
    auto window = TestWindowProcess::launch({wayland_helper("wayland_counter_surface")});
    ASSERT_TRUE(window) << "the Wayland test window did not show";
    window_ = std::make_unique<TestWindowProcess>(std::move(*window));
    services_ = desktop_recorder_services(env_, events_);
  }
  void TearDown() override {
    window_.reset();
    ProjectsFixture::TearDown();
  }

  std::unique_ptr<TestWindowProcess> window_;
  recorder::RecorderServices services_;
  recorder::RecorderState state_;
  std::vector<std::string> events_;
};

TEST_F(WaylandStartRecordingTest, TheDesktopHasNoXServerAndItsDisplaysComeFromTheCompositor) {
  ASSERT_EQ(std::getenv("DISPLAY"), nullptr);
  ASSERT_EQ(os::current_session_kind(), os::SessionKind::wayland);
  EXPECT_FALSE(os::connect_x_display_server()) << "sway runs without Xwayland here";

  auto displays = desktop::list_displays();
  ASSERT_TRUE(displays) << displays.error().to_string();
  ASSERT_EQ(displays->size(), 1u);
  const desktop::DisplayInfo& d = displays->front();
  EXPECT_EQ(d.id, 1u);
  EXPECT_EQ(d.name, "Display 1");  // the output's own name (HEADLESS-1) is no name a user would know it by
  EXPECT_EQ(d.width, kOutputWidth);
  EXPECT_EQ(d.height, kOutputHeight);
  EXPECT_EQ(d.x, 0);
  EXPECT_EQ(d.y, 0);
  EXPECT_DOUBLE_EQ(d.scale_factor, 1.0);
  EXPECT_TRUE(d.is_main);

  // Wayland lists no program's windows to another; without Xwayland there are none, and that is no failure.
  auto windows = desktop::list_capture_windows();
  ASSERT_TRUE(windows) << windows.error().to_string();
  EXPECT_TRUE(windows->empty());
  // And wlroots' portal here shares no windows either, which the page is told before the user tries.
  EXPECT_EQ(capture::window_choice(), capture::WindowChoice::unavailable);
}

struct TakeCase {
  const char* what;
  records::CaptureTargetConfig target;
  uint32_t width, height;
};

TEST_F(WaylandStartRecordingTest, DisplayAndAreaTakesStartedByTheCommandRecordTheWaylandWindow) {
  const TakeCase cases[] = {
      {"display", records::CaptureDisplay{1}, kOutputWidth, kOutputHeight},
      // The counter band's corner of the output, in points (the headless output's scale is 1).
      {"area", records::CaptureArea{1, 0, 0, 560, 128}, 560, 128},
  };
  for (const TakeCase& c : cases) {
    SCOPED_TRACE(c.what);
    events_.clear();
    auto project = projects::create_recording_project(env_);
    ASSERT_TRUE(project) << project.error().to_string();
    records::RecordingConfig config;
    config.output_dir = project->path;
    config.frame_rate = kFrameRate;
    config.target = c.target;
    auto started = recorder::start_recording_blocking(config, state_, services_);
    ASSERT_TRUE(started) << started.error().to_string();
    EXPECT_EQ(started->screen_width, c.width);
    EXPECT_EQ(started->screen_height, c.height);
    EXPECT_EQ(events_, std::vector<std::string>{"recording-started"});
    // The polled status names the main display as the compositor has it.
    auto status = recorder::get_recording_status(state_, services_);
    ASSERT_TRUE(status) << status.error().to_string();
    EXPECT_TRUE(status->is_recording);
    EXPECT_EQ(status->screen_width, kOutputWidth);
    EXPECT_EQ(status->screen_height, kOutputHeight);

    std::this_thread::sleep_for(3s);
    auto metadata = recorder::stop_recording(state_, services_);
    ASSERT_TRUE(metadata) << metadata.error().to_string();
    EXPECT_EQ(metadata->screen_width, c.width);
    EXPECT_EQ(metadata->screen_height, c.height);
    EXPECT_DOUBLE_EQ(metadata->scale_factor, 1.0);

    ASSERT_TRUE(started->output_dir);
    const std::filesystem::path video = std::filesystem::path(*started->output_dir) / recording_files::final_video;
    auto fields = probe_video(video, true);
    EXPECT_EQ(fields["width"], std::to_string(c.width));
    EXPECT_EQ(fields["height"], std::to_string(c.height));
    const auto counters = counters_of(video);
    ASSERT_GE(counters.size(), size_t{2 * kFrameRate}) << "about 3 s of frames";
    std::vector<uint32_t> read;
    for (const auto& counter : counters) {
      if (counter) read.push_back(*counter);
    }
    EXPECT_GE(read.size(), counters.size() * 95 / 100) << "the window's counter must be legible in the video";
    ASSERT_GE(read.size(), 2u);
    for (size_t i = 1; i < read.size(); ++i) EXPECT_GE(read[i], read[i - 1]) << "frame " << i << " went back";
    // The window counts hundredths of a second: over about 3 s of video the picture moved on with it.
    EXPECT_GE(read.back() - read.front(), 200u) << "the video must show the window changing";
  }
}

}  // namespace
}  // namespace pv::testing
