// Whole recordings through the commands, with fake input and video threads standing in for the platform.
#include "recording_commands/recorder_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "db/events_db.h"
#include "db/events_io.h"
#include "projects/project_document.h"
#include "projects/project_library.h"
#include "json/json.h"
#include "projects/test_fixture.h"
#include "recorder/session_test_support.h"

namespace pv::recorder {
namespace {

namespace fs = std::filesystem;

// What the fake video thread does.
struct FakeVideo {
  uint64_t frames = 95;
  bool confirm_first_frame = true;
  std::optional<std::string> raw_mp4 = std::string("not really a video");
  std::optional<std::string> error;            // the thread's own failure
  std::shared_future<void> first_frame_gate;   // the first frame waits for it when set
  std::optional<std::string> capture_failure;  // kept in the session's failure before the first frame
  bool overloaded = false;                     // the encoder fell behind before the first frame
  uint64_t dropped = 0, repeated = 0;          // of the frames, counted at the end
};

class FakeVideoThread final : public VideoThreadHandle {
public:
  explicit FakeVideoThread(std::thread t, std::shared_ptr<Status> result) : thread_(std::move(t)), result_(result) {}
  ~FakeVideoThread() override {
    if (thread_.joinable()) thread_.join();
  }
  Status join() override {
    thread_.join();
    return *result_;
  }

private:
  std::thread thread_;
  std::shared_ptr<Status> result_;
};

// What the fakes did, in order. Some tests start a recording on a thread of their own and watch the log from
// the test's thread meanwhile, so every access takes the lock.
class StepLog {
public:
  void add(std::string step) {
    std::lock_guard lock(mutex_);
    steps_.push_back(std::move(step));
  }
  std::vector<std::string> steps() const {
    std::lock_guard lock(mutex_);
    return steps_;
  }
  size_t size() const {
    std::lock_guard lock(mutex_);
    return steps_.size();
  }
  void clear() {
    std::lock_guard lock(mutex_);
    steps_.clear();
  }

private:
  mutable std::mutex mutex_;
  std::vector<std::string> steps_;
};

class FakeInput final : public InputStreamHandle {
public:
  FakeInput(StepLog* log, std::optional<Error> unavailable) : log_(log), unavailable_(std::move(unavailable)) {}
  void stop_and_join() override { log_->add("input joined"); }
  void signal_stop() override { log_->add("input signalled"); }
  std::optional<Error> unavailable() const override { return unavailable_; }

private:
  StepLog* log_;
  std::optional<Error> unavailable_;
};

class RecorderCommandsTest : public projects::testing::ProjectsFixture {
protected:
  void SetUp() override {
    ProjectsFixture::SetUp();
    services_.streams.start_input =
        [this](input_capture::InputEventSender sender) -> Result<std::unique_ptr<InputStreamHandle>> {
      if (refused_thread_ == "input") return Error("Resource temporarily unavailable");
      // A click and Ctrl+Shift+K as the poller would send them.
      uint64_t now = input_capture::unix_time_ns();
      sender(records::InputEvent{now, 100, 200, records::LeftClick{}});
      sender(records::InputEvent{now + 1, 100, 200, records::KeyDown{0xE0}});
      sender(records::InputEvent{now + 2, 100, 200, records::KeyDown{0x0E}});
      log_.add("input started");
      return std::unique_ptr<InputStreamHandle>(std::make_unique<FakeInput>(&log_, input_unavailable_));
    };
    services_.streams.start_video =
        [this](capture::VideoCaptureParams params) -> Result<std::unique_ptr<VideoThreadHandle>> {
      if (refused_thread_ == "video") return Error("Resource temporarily unavailable");
      log_.add("video started");
      auto result = std::make_shared<Status>(ok());
      FakeVideo plan = video_;
      std::thread t([params = std::move(params), plan, result]() mutable {
        if (plan.confirm_first_frame) {
          if (plan.first_frame_gate.valid()) plan.first_frame_gate.wait();
          for (uint64_t i = 0; i < plan.frames; ++i) (*params.config.frame_event_sender)(records::FrameEvent{i, 1, 2});
          params.shared->frames.store(plan.frames);
          if (plan.capture_failure) params.failure->keep(Error(*plan.capture_failure));
          if (plan.overloaded) params.shared->encoder_overloaded.store(true);
          params.first_frame_sender(input_capture::unix_time_ns());
        }
        params.wait_for_stop();
        params.shared->take_ticks.store(params.shared->frames.load());
        params.shared->dropped_frames.store(plan.dropped);
        params.shared->repeated_frames.store(plan.repeated);
        if (plan.raw_mp4) std::ofstream(params.config.output_dir / "raw.mp4", std::ios::binary) << *plan.raw_mp4;
        if (plan.error) *result = Error(*plan.error);
      });
      return std::unique_ptr<VideoThreadHandle>(std::make_unique<FakeVideoThread>(std::move(t), result));
    };
    services_.streams.spawn_thread = [this](std::function<void()> body) -> Result<std::jthread> {
      if (refused_thread_ == "writer") return Error("Resource temporarily unavailable");
      return std::jthread(std::move(body));
    };
    services_.stop.target_bounds = [](const desktop::CaptureTarget&, uint32_t w, uint32_t h) {
      return desktop::CaptureBounds{0, 0, static_cast<double>(w), static_cast<double>(h)};
    };
    services_.list_displays = []() -> Result<std::vector<records::DisplayInfo>> {
      return std::vector<records::DisplayInfo>{{1, "Screen", 1280, 720, 1.0, 0, 0, true}};
    };
    services_.list_windows = []() -> Result<std::vector<records::WindowInfo>> {
      return std::vector<records::WindowInfo>{};
    };
    services_.emit = [this](const std::string& name, const nlohmann::json& payload) -> Status {
      std::lock_guard lock(events_mutex_);
      events_.push_back(name + " " + payload.dump());
      if (name == fail_emit_) return Error("the webviews are gone");
      return ok();
    };
    services_.close_selection_overlays = [this] { ++overlay_closes_; };
    services_.record_usage_event = [](std::string_view) {};
    services_.projects_env = [this]() -> const projects::ProjectsEnv& { return env_; };
    services_.run_blocking = [](const std::function<void()>& work) { work(); };
    services_.overlay_settle = std::chrono::milliseconds(0);
  }

  // A fresh project folder as the front end makes it before a start.
  std::string new_project() {
    auto created = projects::create_recording_project(env_);
    EXPECT_TRUE(created) << created.error().to_string();
    return created->path;
  }
  records::RecordingConfig config_for(const std::string& folder, uint32_t fps = 30) {
    records::RecordingConfig c;
    c.output_dir = folder;
    c.frame_rate = fps;
    return c;
  }
  std::vector<std::string> event_names() {
    std::lock_guard lock(events_mutex_);
    std::vector<std::string> names;
    for (const auto& e : events_) names.push_back(e.substr(0, e.find(' ')));
    return names;
  }
  projects::ProjectStatus status_of(const std::string& folder) {
    auto doc = projects::read_project_document(folder);
    EXPECT_TRUE(doc);
    return doc ? doc->status : projects::ProjectStatus::recording;
  }

  RecorderServices services_;
  RecorderState state_;
  FakeVideo video_;
  std::string refused_thread_;              // "input", "video" or "writer": the system refuses that thread
  std::optional<Error> input_unavailable_;  // why the input stream records nothing
  std::string fail_emit_;
  StepLog log_;
  std::mutex events_mutex_;
  std::vector<std::string> events_;
  int overlay_closes_ = 0;
};

TEST_F(RecorderCommandsTest, ARecordingRunsFromStartThroughPauseToAFinishedProject) {
  video_.dropped = 19;
  video_.repeated = 38;
  std::string folder = new_project();
  auto started = start_recording_blocking(config_for(folder), state_, services_);
  ASSERT_TRUE(started) << started.error().to_string();
  EXPECT_TRUE(started->is_recording);
  EXPECT_EQ(started->screen_width, 1280u);
  EXPECT_EQ(started->output_dir, fs::canonical(folder).string());
  EXPECT_EQ(overlay_closes_, 1);
  EXPECT_EQ(state_.active_folders(), std::vector<fs::path>{fs::canonical(folder)});

  // The status answers carry the main display's size, the start's answer the capture size.
  services_.primary_display_size = [] { return std::make_pair(2560u, 1440u); };
  auto status = get_recording_status(state_, services_);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->elapsed_ms, 3166u);  // 95 frames at 30 fps
  EXPECT_EQ(status->screen_width, 2560u);
  EXPECT_TRUE(set_recording_paused(state_, services_, true)->is_paused);
  EXPECT_TRUE(set_recording_paused(state_, services_, true)->is_paused);  // a second pause still answers
  auto resumed = resume_recording(state_, services_);
  ASSERT_TRUE(resumed);
  EXPECT_FALSE(resumed->is_paused);

  // A second start while one runs changes nothing.
  auto again = start_recording_blocking(config_for(new_project()), state_, services_);
  EXPECT_EQ(again.error().to_string(), "A recording is already in progress");

  auto metadata = stop_recording(state_, services_);
  ASSERT_TRUE(metadata) << metadata.error().to_string();
  EXPECT_DOUBLE_EQ(*metadata->precise_duration, 95.0 / 30.0);
  EXPECT_EQ(metadata->capture_target->type_, "display");
  EXPECT_TRUE(metadata->first_frame_pts.has_value());
  EXPECT_DOUBLE_EQ(*metadata->dropped_frame_share, 19.0 / 95.0);
  EXPECT_DOUBLE_EQ(*metadata->repeated_frame_share, 38.0 / 95.0);
  EXPECT_TRUE(metadata->events.empty());
  EXPECT_TRUE(state_.active_folders().empty());
  EXPECT_EQ(log_.steps(),
            (std::vector<std::string>{"input started", "video started", "input signalled", "input joined"}));

  std::vector<std::string> want{"recording-started",       "recording-pause-changed", "recording-pause-changed",
                                "recording-pause-changed", "recording-finalizing",    "recording-finalized"};
  EXPECT_EQ(event_names(), want);
  EXPECT_EQ(events_[1], "recording-pause-changed true");
  EXPECT_EQ(events_[3], "recording-pause-changed false");
  EXPECT_EQ(status_of(folder), projects::ProjectStatus::editing);

  auto store = db::open_events_db(fs::path(folder) / "events.db", db::OpenMode::read_only);
  ASSERT_TRUE(store);
  auto row = db::read_session_metadata(**store);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->frame_rate, 30u);
  EXPECT_EQ(row->dropped_frame_share, metadata->dropped_frame_share);
  EXPECT_EQ(db::read_events(**store)->size(), 3u);
  EXPECT_EQ(db::read_frame_events(**store)->size(), 95u);

  EXPECT_EQ(stop_recording(state_, services_).error().to_string(), "No recording in progress");
  EXPECT_EQ(set_recording_paused(state_, services_, true).error().to_string(), "No recording in progress");
  auto idle = get_recording_status(state_, services_);
  EXPECT_FALSE(idle->is_recording);
  EXPECT_FALSE(idle->output_dir.has_value());
}

// A capture that fails during the take says so while it runs (the control bar polls the status), and the
// stop fails with it.
TEST_F(RecorderCommandsTest, ACaptureFailureShowsInTheStatusWhileTheTakeRunsAndFailsTheStop) {
  const std::string lost = "Screen capture ended: the X server connection was lost";
  video_.capture_failure = lost;
  video_.error = lost;
  std::string folder = new_project();
  auto started = start_recording_blocking(config_for(folder), state_, services_);
  ASSERT_TRUE(started) << started.error().to_string();
  auto status = get_recording_status(state_, services_);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->is_recording);
  EXPECT_EQ(status->capture_failure, lost);
  auto stopped = stop_recording(state_, services_);
  ASSERT_FALSE(stopped);
  EXPECT_NE(stopped.error().to_string().find(lost), std::string::npos) << stopped.error().to_string();
}

TEST_F(RecorderCommandsTest, AnEncoderThatFellBehindShowsInTheStatusWhileTheTakeRuns) {
  for (bool overloaded : {false, true}) {
    video_.overloaded = overloaded;
    std::string folder = new_project();
    auto started = start_recording_blocking(config_for(folder), state_, services_);
    ASSERT_TRUE(started) << started.error().to_string();
    auto status = get_recording_status(state_, services_);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->encoder_overloaded, overloaded ? std::optional<bool>(true) : std::nullopt);
    ASSERT_TRUE(stop_recording(state_, services_));
  }
}

TEST_F(RecorderCommandsTest, AnInputStreamThatRecordsNothingSaysWhyInTheStartAndTheStatus) {
  const struct {
    std::optional<Error> why;
    std::optional<std::string> shown;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {Error("event0: Permission denied").with_code("input_devices_denied"), "input_devices_denied"},
      {Error("there are none").with_code("input_devices_missing"), "input_devices_missing"},
      {Error("no code"), "input_devices_missing"},
  };
  for (const auto& c : cases) {
    input_unavailable_ = c.why;
    std::string folder = new_project();
    auto started = start_recording_blocking(config_for(folder), state_, services_);
    ASSERT_TRUE(started) << started.error().to_string();
    EXPECT_EQ(started->input_unavailable, c.shown);
    auto status = get_recording_status(state_, services_);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->input_unavailable, c.shown);
    // The key is left out of the reply while clicks are recorded.
    EXPECT_EQ(json::to_value(*status).contains("input_unavailable"), c.shown.has_value());
    ASSERT_TRUE(stop_recording(state_, services_));
  }
}

TEST_F(RecorderCommandsTest, OfTwoStartsAtOnceTheSecondIsRefusedAndTheFirstGoesOn) {
  std::promise<void> gate;
  video_.first_frame_gate = gate.get_future().share();
  std::string folder = new_project();
  auto first =
      std::async(std::launch::async, [&] { return start_recording_blocking(config_for(folder), state_, services_); });
  while (log_.size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));  // waiting for its first frame
  EXPECT_EQ(set_recording_paused(state_, services_, true).error().to_string(), "No recording in progress");
  auto second = start_recording_blocking(config_for(new_project()), state_, services_);
  EXPECT_EQ(second.error().to_string(), "A recording is already starting");
  gate.set_value();
  auto started = first.get();
  ASSERT_TRUE(started) << started.error().to_string();
  EXPECT_FALSE(state_.starting.load());
  ASSERT_TRUE(stop_recording(state_, services_));
}

TEST_F(RecorderCommandsTest, AStartDuringTheLastFinalisationKeepsItsFolderProtected) {
  std::string first = new_project();
  ASSERT_TRUE(start_recording_blocking(config_for(first), state_, services_));
  std::string second = new_project();
  bool second_started = false;
  services_.run_blocking = [&](const std::function<void()>& work) {
    if (!second_started) {
      second_started = true;
      // The slot is empty while the first recording finalises, so the next start is accepted.
      EXPECT_TRUE(start_recording_blocking(config_for(second), state_, services_));
      // Both are being written: the finalising one keeps its protection beside the new one.
      EXPECT_EQ(state_.active_folders(), (std::vector<fs::path>{fs::canonical(first), fs::canonical(second)}));
    }
    work();
  };
  ASSERT_TRUE(stop_recording(state_, services_));
  // The end of the first stop leaves the second claimed.
  EXPECT_EQ(state_.active_folders(), std::vector<fs::path>{fs::canonical(second)});
  ASSERT_TRUE(stop_recording(state_, services_));
  EXPECT_TRUE(state_.active_folders().empty());
}

TEST_F(RecorderCommandsTest, EveryStopFailureKeepsTheFilesAndLeavesAnInterruptedProject) {
  struct Case {
    const char* name;
    FakeVideo video;
    std::string text;
  } cases[] = {
      {"no frames", {0, true}, "Recording produced no video frames"},
      {"no raw.mp4", {30, true, std::nullopt}, "Final recording is missing: No such file or directory (os error 2)"},
      {"empty raw.mp4", {30, true, std::string()}, "Final recording is empty"},
      {"thread failed",
       {30, true, std::string("x"), std::string("encoder died")},
       "Video capture failed: encoder died"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    video_ = c.video;
    std::string folder = new_project();
    ASSERT_TRUE(start_recording_blocking(config_for(folder), state_, services_));
    auto stopped = stop_recording(state_, services_);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().to_string(), "Recording could not be finalized, but its files were kept in " +
                                               fs::canonical(folder).string() + ": " + c.text);
    EXPECT_EQ(status_of(folder), projects::ProjectStatus::interrupted);
    EXPECT_TRUE(fs::exists(fs::path(folder) / "events.db"));
  }
}

TEST_F(RecorderCommandsTest, WithoutAFrameRateTheDurationIsTheWallClockLessItsPauses) {
  // start_recording refuses 0 fps, so this session is started by hand.
  auto session = new_recording_session(recorder::testing::display_settings(fs::canonical(new_project()), 1280, 720, 0));
  ASSERT_TRUE(start_recording_session(session, services_.streams));
  constexpr uint64_t first_frame = 1'700'000'000'000'000'000;
  session.shared->first_frame.set_unix_ns(first_frame);
  session.shared->pause_clock.pause(first_frame + 1'000'000'000);
  session.shared->pause_clock.resume(first_frame + 1'500'000'000);
  services_.stop.unix_now_ns = [] { return first_frame + 4'500'000'000; };
  auto metadata = stop_recording_session(session, services_.stop);
  ASSERT_TRUE(metadata) << metadata.error().to_string();
  EXPECT_DOUBLE_EQ(*metadata->precise_duration, 4.0);
  EXPECT_EQ(metadata->first_frame_pts, first_frame);
  EXPECT_EQ(stop_recording_session(session, services_.stop).error().to_string(), "Not recording");
}

TEST_F(RecorderCommandsTest, TheCapturesOneTimePreparationIsNotCountedAgainstTheFirstFrame) {
  // A first-use probe longer than the whole wait for the first frame delays the start but does not fail it.
  services_.first_frame_timeout = std::chrono::milliseconds(150);
  std::vector<desktop::CaptureTarget> prepared;
  services_.streams.prepare_video = [&](const desktop::CaptureTarget& target) {
    log_.add("video prepared");
    prepared.push_back(target);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  };
  const std::string folder = new_project();
  auto started = start_recording_blocking(config_for(folder), state_, services_);
  ASSERT_TRUE(started) << started.error().to_string();
  ASSERT_EQ(prepared.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<desktop::DisplayTarget>(prepared[0]));
  const std::vector<std::string> steps = log_.steps();
  ASSERT_GE(steps.size(), 2u);
  EXPECT_EQ(steps[0], "video prepared");
  EXPECT_TRUE(stop_recording(state_, services_));
}

TEST_F(RecorderCommandsTest, AFailedStartRemovesOnlyTheFreshFolderItMade) {
  services_.first_frame_timeout = std::chrono::milliseconds(150);
  video_.confirm_first_frame = false;
  std::string fresh = new_project();
  auto failed = start_recording_blocking(config_for(fresh), state_, services_);
  EXPECT_EQ(failed.error().to_string(),
            std::string("Recording failed before the first frame: ") + channel_timeout_text);
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_FALSE(state_.starting.load());
  EXPECT_TRUE(state_.active_folders().empty());

  // A finished project aimed at by mistake survives the same failure.
  video_ = FakeVideo{};
  std::string finished = new_project();
  ASSERT_TRUE(start_recording_blocking(config_for(finished), state_, services_));
  ASSERT_TRUE(stop_recording(state_, services_));
  video_.confirm_first_frame = false;
  EXPECT_FALSE(start_recording_blocking(config_for(finished), state_, services_));
  EXPECT_TRUE(fs::exists(fs::path(finished) / "project.json"));
  EXPECT_EQ(status_of(finished), projects::ProjectStatus::editing);
}

TEST_F(RecorderCommandsTest, StartRefusalsAndTheirCleanUp) {
  std::string folder = new_project();
  EXPECT_EQ(start_recording_blocking(config_for(folder, 0), state_, services_).error().to_string(),
            "Frame rate must be at least 1 frame per second");
  EXPECT_TRUE(fs::exists(folder));  // refused before anything started

  // A thread that cannot be started: those already running are stopped, newest first, and the folder goes.
  struct Refusal {
    const char* thread;
    const char* text;
    std::vector<std::string> log;
  } refusals[] = {
      {"input", "Failed to start input polling: Resource temporarily unavailable", {}},
      {"video",
       "Failed to start the video capture thread: Resource temporarily unavailable",
       {"input started", "input joined"}},
      {"writer",
       "Failed to start the events writer thread: Resource temporarily unavailable",
       {"input started", "video started", "input joined"}},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.thread);
    log_.clear();
    refused_thread_ = r.thread;
    folder = new_project();
    EXPECT_EQ(start_recording_blocking(config_for(folder), state_, services_).error().to_string(), r.text);
    EXPECT_EQ(log_.steps(), r.log);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(state_.active_folders().empty());
  }
  refused_thread_.clear();

  // A "recording-started" that cannot be sent stops the session.
  folder = new_project();
  fail_emit_ = "recording-started";
  EXPECT_EQ(start_recording_blocking(config_for(folder), state_, services_).error().to_string(),
            "Failed to notify recording start: the webviews are gone");
  EXPECT_FALSE(state_.busy());
  EXPECT_FALSE(fs::exists(folder));

  // A folder outside the recording roots is refused before anything starts.
  fail_emit_.clear();
  auto outside = start_recording_blocking(config_for((base_ / "elsewhere").string()), state_, services_);
  EXPECT_FALSE(outside);
  EXPECT_FALSE(state_.starting.load());
}

// The pages and the usage reporter see one recording in this order, with these payloads: the usage event of
// the start after the pages heard of it, that of the completion before they hear of it.
TEST_F(RecorderCommandsTest, OneRecordingsEventsAndUsageEventsInOrder) {
  services_.record_usage_event = [this](std::string_view name) {
    std::lock_guard lock(events_mutex_);
    events_.push_back("usage " + std::string(name));
  };
  const std::string folder = fs::canonical(new_project()).string();
  records::RecordingConfig config = config_for(folder);
  config.mic_enabled = true;
  ASSERT_TRUE(start_recording_blocking(config, state_, services_));
  ASSERT_TRUE(set_recording_paused(state_, services_, true));
  ASSERT_TRUE(resume_recording(state_, services_));
  ASSERT_TRUE(stop_recording(state_, services_));
  const std::string folder_text = nlohmann::json(folder).dump();
  std::lock_guard lock(events_mutex_);
  EXPECT_EQ(events_, (std::vector<std::string>{"recording-started " + folder_text, "usage recording_started",
                                               "recording-pause-changed true", "recording-pause-changed false",
                                               "recording-finalizing null", "usage recording_completed",
                                               "recording-finalized " + folder_text}));
}

// The front end cannot follow a recording without its pause and finish events, so those commands fail when
// the event cannot be sent; "recording-finalizing" is only a hint and its failure is ignored.
TEST_F(RecorderCommandsTest, AFailedEmitFailsOnlyTheCommandsWhoseEventTheFrontEndNeeds) {
  ASSERT_TRUE(start_recording_blocking(config_for(new_project()), state_, services_));
  fail_emit_ = "recording-pause-changed";
  auto paused = set_recording_paused(state_, services_, true);
  ASSERT_FALSE(paused);
  EXPECT_EQ(paused.error().to_string(), "Failed to notify pause state: the webviews are gone");
  fail_emit_ = "recording-finalizing";
  EXPECT_TRUE(stop_recording(state_, services_));

  std::string folder = new_project();
  ASSERT_TRUE(start_recording_blocking(config_for(folder), state_, services_));
  fail_emit_ = "recording-finalized";
  auto stopped = stop_recording(state_, services_);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().to_string(), "Failed to notify recording completion: the webviews are gone");
  EXPECT_NE(status_of(folder), projects::ProjectStatus::interrupted) << "the recording itself was saved";
  fail_emit_.clear();
}

TEST_F(RecorderCommandsTest, ResumeChecksTheFreeSpaceFirst) {
  free_bytes_ = 1ull << 30;
  auto refused = resume_recording(state_, services_);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().to_string().find("less than 2 GB"), std::string::npos);
  free_bytes_ = 10ull << 30;
  EXPECT_EQ(resume_recording(state_, services_).error().to_string(), "No recording in progress");
}

TEST(ElapsedMs, TruncatesSaturatesAndTreatsZeroRateAsOne) {
  EXPECT_EQ(elapsed_ms_for(95, 30), 3166u);
  EXPECT_EQ(elapsed_ms_for(5, 0), 5000u);
  EXPECT_EQ(elapsed_ms_for(UINT64_MAX, 1), UINT64_MAX);
}

TEST(CaptureTargetInfo, AreaKeepsItsGeometryInTheTitle) {
  auto info = capture_target_info(desktop::AreaTarget{120, 80, 640, 480, 2});
  EXPECT_EQ(info.type_, "area");
  EXPECT_EQ(info.id, 2u);
  EXPECT_EQ(info.title, "120,80 640x480");
  EXPECT_FALSE(info.app_name);
}

}  // namespace
}  // namespace pv::recorder
