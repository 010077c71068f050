// The export command over a real project folder and events.db, with a stand-in render loop: the order of its
// checks and their texts, its events and usage events, what it hands the render task, the slot and the cancel.
#include "export/command/export_command.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "common/error_codes.h"
#include "db/events_db.h"
#include "db/events_io.h"
#include "export/tools/gif_encoding.h"
#include "export/command/output_path_rules.h"
#include "projects/path_rules.h"
#include "projects/test_fixture.h"
#include "runtime/runtime.h"

namespace pv::export_command {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using records::ExportStudioRenderRequest;
using namespace std::chrono_literals;

const std::string mp4_head(
    "\0\0\0\x18"
    "ftypmp42",
    12);

class ExportCommand : public projects::testing::ProjectsFixture {
protected:
  void SetUp() override {
    ProjectsFixture::SetUp();
    project_ = default_root_ / "project-1700000000000";
    write(project_ / "raw.mp4", "video");
    record(2.0);
    out_dir_ = base_ / "exports";
    fs::create_directories(out_dir_);

    cmd_.projects = env_;
    cmd_.emit = [this](const std::string& name, const json& payload) { note(name, payload); };
    cmd_.record_usage = [this](std::string_view name) {
      std::lock_guard lock(mutex_);
      usage_.emplace_back(name);
    };
    cmd_.task.emit_stage = [this](const std::string& stage) { note("export-stage", stage); };
    cmd_.task.encode_gif = [](const fs::path& in, const fs::path& out, const pv::ExportCancelFlag& c) {
      return export_tools::encode_gif(in, out, c);
    };
    cmd_.task.render_loop = [this](const ExportRenderInputs& in, const fs::path& composited) {
      {
        std::lock_guard lock(mutex_);
        seen_ = in;
      }
      note("export-progress", json{{"percent", 50.0}});
      // An MP4's first box, so that a later export may replace the file.
      std::ofstream(composited) << mp4_head << "video of " << in.total_frames << " frames";
      return ok();
    };
    cmd_.spawn_blocking = [this](std::function<void()> work) { runtime_.spawn_blocking(std::move(work)); };
  }

  // A stopped recording of `seconds` at 30 fps, 640x360, with a click and a frame sample per frame.
  void record(std::optional<double> seconds, bool session_row = true) {
    auto store = db::open_events_db(project_ / "events.db");
    ASSERT_TRUE(store) << store.error().to_string();
    records::InputEvent click;
    click.timestamp_ns = 500'000'000;
    click.mouse_x = 100;
    click.mouse_y = 80;
    click.event_type = records::LeftClick{};
    std::vector<records::InputEvent> events{click};
    std::vector<records::FrameEvent> frames;
    for (uint64_t i = 0; i < 60; ++i) frames.push_back({i, 100, 80, {}});
    ASSERT_TRUE(db::insert_event_batch(**store, events, frames));
    if (!session_row) return;
    records::RecordingMetadata metadata;
    metadata.screen_width = 640;
    metadata.screen_height = 360;
    metadata.frame_rate = 30;
    metadata.precise_duration = seconds;
    ASSERT_TRUE(db::write_session_metadata(**store, metadata));
  }

  void note(const std::string& name, const json& payload) {
    std::lock_guard lock(mutex_);
    events_.push_back({name, payload});
  }

  ExportStudioRenderRequest request(const std::string& output_name = "clip.mp4") {
    ExportStudioRenderRequest r;
    r.input_video = (project_ / "raw.mp4").string();
    r.metadata_path = project_.string();
    r.output_path = (out_dir_ / output_name).string();
    r.output_width = 1280;
    r.output_height = 720;
    r.frame_rate = 30;
    return r;
  }

  Result<std::string> run(ExportStudioRenderRequest r) {
    std::promise<Result<std::string>> done;
    auto answer = done.get_future();
    render_export_studio_video(cmd_, std::move(r), jobs_,
                               [&done](const Result<std::string>& reply) { done.set_value(reply); });
    return answer.get();
  }
  std::string failure_of(ExportStudioRenderRequest r) {
    auto reply = run(std::move(r));
    return reply ? "ok " + *reply : reply.error().to_string();
  }
  std::vector<std::string> event_names() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& [name, payload] : events_)
      names.push_back(name + (payload.is_string() ? ":" + payload.get<std::string>() : ""));
    return names;
  }
  json payload_of(const std::string& name) {
    std::lock_guard lock(mutex_);
    for (const auto& [n, payload] : events_) {
      if (n == name) return payload;
    }
    return nullptr;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
    usage_.clear();
  }

  fs::path project_, out_dir_;
  ExportCommandEnv cmd_;
  std::shared_ptr<export_command::ExportJobs> jobs_ = std::make_shared<export_command::ExportJobs>();
  runtime::Runtime runtime_{{.workers = 1, .blocking_threads = 2}};
  std::mutex mutex_;
  std::vector<std::pair<std::string, json>> events_;
  std::vector<std::string> usage_;
  ExportRenderInputs seen_;
};

TEST_F(ExportCommand, ASuccessfulExportInTheOrderTheFrontEndSeesIt) {
  auto r = request();
  r.output_path = out_dir_.string() + "//clip.mp4";
  r.audio_volume = 20;
  r.cursor_scale = 0.1;
  r.cursor_smoothing = 3;
  r.subtitles = {{"late", 900, 1200, "b"}, {"gone", 300, 300, "x"}, {"early", 100, 400, "a"}};
  r.style_config.background_kind = "gradient";
  r.style_config.gradient_from = records::Rgb{1, 0, 0};
  r.style_config.gradient_to = records::Rgb{0, 0, 1};
  r.style_config.camera_enabled = true;  // no camera file: switched off for this export
  write(project_ / "camera_recording.json", R"({"start_seconds": 0.75})");

  auto reply = run(r);
  ASSERT_TRUE(reply) << reply.error().to_string();
  const std::string normal = (out_dir_ / "clip.mp4").string();
  EXPECT_EQ(*reply, normal);
  EXPECT_EQ(event_names(),
            (std::vector<std::string>{"export-started", "export-progress", "export-stage:rendering", "export-progress",
                                      "export-stage:saving", "export-progress", "export-finished"}));
  EXPECT_EQ(payload_of("export-started"),
            (json{{"height", 720}, {"outputPath", normal}, {"totalFrames", 60}, {"width", 1280}}));
  EXPECT_EQ(payload_of("export-progress"), (json{{"currentFrame", 0}, {"percent", 0.0}, {"totalFrames", 60}}));
  EXPECT_EQ(events_.back().second, (json{{"outputPath", normal}, {"totalFrames", 60}}));
  EXPECT_EQ(events_[events_.size() - 2].second, (json{{"currentFrame", 60}, {"percent", 100.0}, {"totalFrames", 60}}));
  EXPECT_EQ(usage_, (std::vector<std::string>{"export_started", "export_completed"}));
  EXPECT_EQ(read(normal), mp4_head + "video of 60 frames");

  // What the render task received.
  EXPECT_EQ(seen_.output_path_text, normal);
  EXPECT_EQ(seen_.input_video, fs::canonical(project_ / "raw.mp4"));
  EXPECT_EQ(seen_.params.audio_volume, 10);
  EXPECT_EQ(seen_.params.cursor_scale, 0.5);
  EXPECT_EQ(seen_.params.cursor_smoothing, 1.0f);
  EXPECT_EQ(seen_.params.video_width, 640u);
  EXPECT_EQ(seen_.params.frame_rate, 30u);
  EXPECT_EQ(seen_.metadata.events.size(), 1u);
  EXPECT_EQ(seen_.metadata.frame_events.size(), 60u);
  ASSERT_EQ(seen_.params.subtitle_cues.size(), 2u);
  EXPECT_EQ(seen_.params.subtitle_cues[0].id, "early");
  EXPECT_EQ(seen_.params.camera_start, 0.75);
  EXPECT_FALSE(seen_.params.camera_video);
  EXPECT_EQ(seen_.params.style.background_mode, 1.0f);
  EXPECT_FALSE(seen_.params.style.camera_enabled);
  EXPECT_EQ(seen_.params.encoder_preset->average_bitrate_mbps, 2u);
  EXPECT_TRUE(seen_.params.cancel_flag);
  EXPECT_EQ(seen_.progress.total_frames, 60u);
  EXPECT_FALSE(seen_.progress.gif_output);

  // The slot is free again.
  EXPECT_TRUE(jobs_->claim("next"));
}

TEST_F(ExportCommand, ChecksInTheirOrderEachReleasingTheSlot) {
  const fs::path db = project_ / "events.db";
  struct Case {
    const char* name;
    std::function<void(ExportStudioRenderRequest&)> change;
    std::function<std::string()> reply;
  } cases[] = {
      {"input outside the recording folders", [](auto& r) { r.input_video = "/etc/passwd"; },
       [this] { return projects::validate_project_path(env_, "/etc/passwd").error().to_string(); }},
      {"input video missing", [this](auto& r) { r.input_video = (project_ / "gone.mp4").string(); },
       [this] { return "Input video not found: " + (fs::canonical(project_) / "gone.mp4").string(); }},
      {"metadata as upper-case JSON is a folder name",
       [this](auto& r) { r.metadata_path = (project_ / "meta.JSON").string(); },
       [this] {
         return projects::resolve_project_dir(fs::canonical(default_root_), project_ / "meta.JSON").error().to_string();
       }},
      {"larger than 4K",
       [](auto& r) {
         r.output_width = 3841;
         r.output_height = 2160;
       },
       [] { return std::string("Maximum export resolution is 4K"); }},
      {"json metadata path names the same project",
       [this](auto& r) { r.metadata_path = (project_ / "x.json").string(); },
       [this] { return "ok " + (out_dir_ / "clip.mp4").string(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    auto r = request();
    c.change(r);
    EXPECT_EQ(failure_of(r), c.reply());
    // Nothing was announced for a refused request, and the next one runs.
    if (!c.reply().starts_with("ok ")) {
      EXPECT_TRUE(event_names().empty());
    }
    EXPECT_TRUE(failure_of(request()).starts_with("ok ")) << c.name;
  }

  fs::rename(db, project_ / "kept.db");
  EXPECT_EQ(failure_of(request()), "Events database not found at " + (fs::canonical(project_) / "events.db").string());
  EXPECT_EQ(run(request()).error().code(), error_codes::file_missing);
  fs::remove(project_ / "kept.db");
  fs::remove(project_ / "events.db-wal");
  fs::remove(project_ / "events.db-shm");
  record(2.0, false);
  EXPECT_TRUE(failure_of(request()).starts_with("Failed to load metadata: ")) << failure_of(request());

  // An emptied store is reported by name and left as it is.
  fs::remove(db);
  write(db, "");
  EXPECT_EQ(failure_of(request()), "Failed to open database: " + db::empty_store_text(fs::canonical(db)));
  EXPECT_EQ(run(request()).error().code(), error_codes::file_damaged);
  EXPECT_EQ(fs::file_size(db), 0u);
}

TEST_F(ExportCommand, AFolderThatIsGoneIsMadeAgainButARefusedPathMakesNothing) {
  fs::remove_all(out_dir_);
  auto refused = request("clip.gif");  // an MP4 export into a .gif name
  EXPECT_EQ(failure_of(refused), output_wrong_extension_mp4_text + (out_dir_ / "clip.gif").string());
  EXPECT_FALSE(fs::exists(out_dir_));

  auto into_project = request();
  into_project.output_path = (project_ / "raw.mp4").string();
  EXPECT_EQ(failure_of(into_project), output_in_recordings_text + (project_ / "raw.mp4").string());
  EXPECT_EQ(read(project_ / "raw.mp4"), "video");

  EXPECT_EQ(failure_of(request()), "ok " + (out_dir_ / "clip.mp4").string());
  EXPECT_EQ(read(out_dir_ / "clip.mp4"), mp4_head + "video of 60 frames");
}

TEST_F(ExportCommand, FrameRateAndTrimGiveTheAnnouncedFrames) {
  struct Case {
    std::optional<uint32_t> fps;
    std::optional<double> trim_end;
    uint64_t frames;
  } cases[] = {
      {std::nullopt, std::nullopt, 120}, {0, std::nullopt, 2}, {240, std::nullopt, 240}, {30, 9.0, 60}, {30, 1.0, 30}};
  for (const auto& c : cases) {
    clear();
    auto r = request();
    r.frame_rate = c.fps;
    r.trim_end = c.trim_end;
    ASSERT_TRUE(run(r));
    EXPECT_EQ(payload_of("export-started")["totalFrames"], c.frames);
    EXPECT_EQ(seen_.total_frames, c.frames);
  }
}

TEST_F(ExportCommand, CancelByTheRawPathWhateverTheTaskSays) {
  std::promise<void> rendering;
  auto started = rendering.get_future();
  cmd_.task.render_loop = [&rendering](const ExportRenderInputs& in, const fs::path&) -> Status {
    rendering.set_value();
    while (!in.params.cancel_flag->load()) std::this_thread::sleep_for(5ms);
    return Error("Failed to finalize encoder").context("something else went wrong");
  };
  auto r = request();
  r.output_path = out_dir_.string() + "//clip.mp4";
  std::ofstream(out_dir_ / "clip.mp4") << mp4_head << "the export before";
  std::promise<Result<std::string>> done;
  auto answer = done.get_future();
  render_export_studio_video(cmd_, r, jobs_, [&done](const Result<std::string>& reply) { done.set_value(reply); });
  started.wait();

  // A second export while this one runs is refused before anything else happens.
  const size_t events_before = event_names().size();
  EXPECT_EQ(failure_of(request("other.mp4")), "An export is already running");
  EXPECT_EQ(event_names().size(), events_before);

  // The normalised path, another case or a trailing "/" reach nothing; the raw text does, twice is once.
  for (const std::string& other :
       {(out_dir_ / "clip.mp4").string(), out_dir_.string() + "//CLIP.mp4", out_dir_.string() + "//clip.mp4/"}) {
    ASSERT_TRUE(jobs_->cancel(other));
  }
  EXPECT_EQ(answer.wait_for(100ms), std::future_status::timeout);
  ASSERT_TRUE(jobs_->cancel(r.output_path));
  ASSERT_TRUE(jobs_->cancel(r.output_path));
  auto reply = answer.get();
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().to_string(), "EXPORT_CANCELLED");
  EXPECT_EQ(read(out_dir_ / "clip.mp4"), mp4_head + "the export before");
  EXPECT_EQ(usage_, (std::vector<std::string>{"export_started"}));

  // The next export gets a fresh flag and completes.
  cmd_.task.render_loop = [](const ExportRenderInputs& in, const fs::path& composited) {
    EXPECT_FALSE(in.params.cancel_flag->load());
    std::ofstream(composited) << "new";
    return ok();
  };
  EXPECT_EQ(failure_of(r), "ok " + (out_dir_ / "clip.mp4").string());
}

TEST_F(ExportCommand, ATaskThatThrowsIsAJoinErrorAndFreesTheSlot) {
  cmd_.task.render_loop = [](const ExportRenderInputs&, const fs::path&) -> Status {
    throw std::runtime_error("out of luck");
  };
  const std::string reply = failure_of(request());
  EXPECT_TRUE(reply.starts_with("Task join error: ")) << reply;
  EXPECT_NE(reply.find("out of luck"), std::string::npos) << reply;
  EXPECT_TRUE(jobs_->claim("next"));
}

}  // namespace
}  // namespace pv::export_command
