// Recordings whose video stops being written in the middle, through the real recording commands, capture back
// end, sink writer and mux on a private X server: the stop must fail with the kept-files error, the project is
// left interrupted, and what was written until then stays a playable file.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "capture/private_display.h"
#include "media/media_test_util.h"
#include "projects/project_document.h"
#include "projects/project_library.h"
#include "projects/test_fixture.h"
#include "recording_commands/platform_streams.h"
#include "recording_commands/recorder_commands.h"

namespace pv::recorder {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* disk_full_text = "No space left on device (os error 28)";

// In front of the real sink: passes every sample on for `healthy`, then fails every write as a full disk does.
class FailingAfter final : public media_io::SampleSink {
public:
  FailingAfter(std::unique_ptr<media_io::SampleSink> inner, std::chrono::milliseconds healthy)
      : inner_(std::move(inner)), fails_from_(std::chrono::steady_clock::now() + healthy) {}
  Status write_sample(uint32_t stream_index, const os::media::Sample& sample) override {
    if (std::chrono::steady_clock::now() >= fails_from_) return Error(disk_full_text);
    return inner_->write_sample(stream_index, sample);
  }
  Status finalize() override { return inner_->finalize(); }

private:
  std::unique_ptr<media_io::SampleSink> inner_;
  std::chrono::steady_clock::time_point fails_from_;
};

enum class Fault { failing_writes, lost_server };

struct FaultCase {
  const char* name;
  Fault fault;
  const char* cause;  // after the folder in the stop's error
};

class FailedRecording : public projects::testing::ProjectsFixture, public ::testing::WithParamInterface<FaultCase> {
protected:
  void SetUp() override {
    ProjectsFixture::SetUp();
    display_.SetUp();
    setenv("PENNYVALE_CAPTURE_BACKEND", "primary", 1);
    services_.streams = recording_commands::platform_stream_starters();
    auto start_video = services_.streams.start_video;
    services_.streams.start_video = [this, start_video](capture::VideoCaptureParams params) {
      failure_ = params.failure;  // where the session keeps the failure the stop will report
      if (GetParam().fault == Fault::failing_writes) {
        params.config.wrap_video_sink =
            [](std::unique_ptr<media_io::SampleSink> sink) -> std::unique_ptr<media_io::SampleSink> {
          return std::make_unique<FailingAfter>(std::move(sink), 1000ms);
        };
      }
      return start_video(std::move(params));
    };
    services_.first_frame_timeout = 60s;  // a cap for a loaded machine
    services_.list_displays = [] { return desktop::list_displays(); };
    services_.list_windows = [] { return desktop::list_capture_windows(); };
    services_.emit = [](const std::string&, const nlohmann::json&) { return ok(); };
    services_.close_selection_overlays = [] {};
    services_.record_usage_event = [](std::string_view) {};
    services_.projects_env = [this]() -> const projects::ProjectsEnv& { return env_; };
    services_.run_blocking = [](const std::function<void()>& work) { work(); };
    services_.overlay_settle = 0ms;
  }
  void TearDown() override {
    unsetenv("PENNYVALE_CAPTURE_BACKEND");
    display_.TearDown();
    ProjectsFixture::TearDown();
  }

  // Whether the recording's threads have failed, within the cap.
  bool failed_within(std::chrono::seconds cap) {
    const auto deadline = std::chrono::steady_clock::now() + cap;
    while (std::chrono::steady_clock::now() < deadline) {
      if (failure_ && failure_->first()) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  std::shared_ptr<FirstFailure> failure_;
  testing::PrivateDisplay display_;
  RecorderServices services_;
  RecorderState state_;
};

TEST_P(FailedRecording, TheStopFailsKeepsTheFilesAndThePartialVideoPlays) {
  auto created = projects::create_recording_project(env_);
  ASSERT_TRUE(created) << created.error().to_string();
  const fs::path folder = fs::canonical(created->path);
  records::RecordingConfig config;
  config.output_dir = folder.string();
  config.frame_rate = 30;
  auto started = start_recording_blocking(config, state_, services_);
  ASSERT_TRUE(started) << started.error().to_string();

  if (GetParam().fault == Fault::lost_server) {
    std::this_thread::sleep_for(1s);
    display_.kill_server();
  }
  // The failure comes on its own (the writes after 1 s, the lost connection at once); the stop comes later.
  ASSERT_TRUE(failed_within(60s));
  auto stopped = stop_recording(state_, services_);
  ASSERT_FALSE(stopped) << "a recording whose video stopped must not stop as a success";
  EXPECT_EQ(stopped.error().to_string(), "Recording could not be finalized, but its files were kept in " +
                                             folder.string() + ": " + GetParam().cause);

  auto document = projects::read_project_document(folder);
  ASSERT_TRUE(document);
  EXPECT_EQ(document->status, projects::ProjectStatus::interrupted);
  EXPECT_TRUE(fs::exists(folder / "events.db"));
  const fs::path video = fs::exists(folder / "raw.mp4") ? folder / "raw.mp4" : folder / "raw_video.mp4";
  auto probe = testing::probe_video(video, true);
  EXPECT_EQ(probe["codec_name"], "h264") << video;
  // About 30 frames were written; a machine too loaded to keep the pace writes fewer.
  EXPECT_GE(std::stoi(probe["nb_read_frames"].empty() ? "0" : probe["nb_read_frames"]), 5) << video;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailedRecording,
    ::testing::Values(FaultCase{"failing_writes", Fault::failing_writes,
                                "Video capture failed: Failed to write texture: No space left on device (os error 28)"},
                      FaultCase{"lost_server", Fault::lost_server,
                                "Video capture failed: Screen capture ended: the X server connection was lost"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace pv::recorder
