// The recording and camera commands through the real dispatcher: what each reply looks like on the wire.
#include "recording_commands/recording_wiring.h"

#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>

#include "commands/dispatcher.h"
#include "commands/test_invoke.h"
#include "os/process/process.h"
#include "os/shell/app.h"
#include "projects/project_library.h"
#include "projects/test_fixture.h"
#include "recorder/base64_url_test_support.h"
#include "recorder/recording_session.h"
#include "runtime/runtime.h"

namespace pv::recording_commands {
namespace {
namespace fs = std::filesystem;

class RecordingWiring : public projects::testing::ProjectsFixture {
protected:
  void SetUp() override {
    ProjectsFixture::SetUp();
    ::unsetenv("DISPLAY");  // no X server: the status carries the fallback display size
    saved_env_ = projects::app_projects_env();
    projects::app_projects_env() = env_;
    app_.manage(std::make_shared<recorder::RecorderState>());
    register_recording_commands(dispatcher_, runtime_);
    folder_ = fs::canonical(projects::create_recording_project(env_)->path).string();
  }
  void TearDown() override {
    projects::app_projects_env() = saved_env_;
    ProjectsFixture::TearDown();
  }
  // "ok <json>" or "err <json>".
  std::string call(const std::string& name, shell::Json args = shell::Json::object()) {
    return commands::testing::invoke_and_wait(dispatcher_, runtime_, name, std::move(args));
  }
  std::string chunk(std::vector<uint8_t> bytes, std::map<std::string, std::string> headers) {
    shell::InvokeRequest request;
    request.command = "append_camera_recording_chunk";
    request.args = nullptr;
    request.body = std::move(bytes);
    request.headers = std::move(headers);
    request.window_label = "main";
    return commands::testing::invoke_request_and_wait(dispatcher_, runtime_, std::move(request));
  }

  // Dispatches on this thread, as the UI thread does, and leaves the reply to settle whenever it does.
  std::shared_ptr<std::string> dispatch(const std::string& name, shell::Json args) {
    auto result = std::make_shared<std::string>("unsettled");
    auto mutex = mutex_;
    shell::InvokeRequest request;
    request.command = name;
    request.args = std::move(args);
    request.window_label = "camera";
    request.reply = shell::Responder([mutex, result](bool ok, std::string text) {
      std::lock_guard lock(*mutex);
      *result = (ok ? "ok " : "err ") + text;
    });
    dispatcher_.timed_invoke_dispatch(std::move(request));
    return result;
  }
  std::string read(const std::shared_ptr<std::string>& result) {
    std::lock_guard lock(*mutex_);
    return *result;
  }

  std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
  projects::ProjectsEnv saved_env_;
  shell::App app_;
  runtime::Runtime runtime_{{.workers = 1, .blocking_threads = 1}};
  commands::Dispatcher dispatcher_{app_, runtime_, {typeid(recorder::RecorderState), typeid(void), typeid(void)}};
  std::string folder_;
};

TEST_F(RecordingWiring, RepliesOfTheStatusAndCameraCommands) {
  EXPECT_EQ(call("get_recording_status"),
            R"(ok {"is_recording":false,"is_paused":false,"elapsed_ms":0,"screen_width":1920,"screen_height":1080,)"
            R"("output_dir":null})");
  EXPECT_EQ(call("pause_recording"), R"(err "No recording in progress")");
  EXPECT_EQ(call("stop_recording"), R"(err "No recording in progress")");

  const shell::Json dir_and_container = {{"outputDir", folder_}, {"container", "webm"}};
  EXPECT_EQ(call("begin_camera_recording", dir_and_container), "ok null");
  EXPECT_EQ(
      chunk(std::vector<uint8_t>(1000, 'a'), {{"x-vireoscope-output-dir", recorder::testing::base64_url(folder_)}}),
      "ok null");
  EXPECT_EQ(call("append_camera_recording_chunk", dir_and_container),
            R"(err "Camera recording chunk must use a raw binary IPC body")");
  EXPECT_EQ(call("finalize_camera_recording", dir_and_container), "ok 1000");
  EXPECT_EQ(call("load_camera_recording_layout", {{"outputDir", folder_}}), "ok null");
  std::ofstream(fs::path(folder_) / "camera_recording.json") << R"({"enabled":true,"x":0.25})";
  EXPECT_EQ(call("load_camera_recording_layout", {{"outputDir", folder_}}), R"(ok {"enabled":true,"x":0.25})");
  EXPECT_EQ(call("discard_camera_recording", dir_and_container), "ok null");
  EXPECT_FALSE(fs::exists(fs::path(folder_) / "raw_camera.webm"));
  EXPECT_EQ(call("begin_camera_recording", {{"outputDir", folder_}, {"container", "MP4"}}),
            R"(err "Unsupported camera recording container: MP4")");
}

// A fragmented MP4 as the camera window's recorder writes it, two seconds of it.
void write_fragmented_mp4(const fs::path& path) {
  auto made = os::run({"ffmpeg",     "-hide_banner",
                       "-loglevel",  "error",
                       "-nostdin",   "-y",
                       "-f",         "lavfi",
                       "-i",         "testsrc=size=320x240:rate=30",
                       "-t",         "2",
                       "-c:v",       "libx264",
                       "-pix_fmt",   "yuv420p",
                       "-movflags",  "frag_keyframe+empty_moov+default_base_moof",
                       "-f",         "mp4",
                       path.string()},
                      std::chrono::minutes(2));
  ASSERT_TRUE(made && made->status.success()) << (made ? made->stderr_text : made.error().to_string());
}

size_t count_of(const std::string& haystack, const std::string& needle) {
  size_t count = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++count;
  return count;
}

// The remux runs on the blocking pool: the command thread is free at once, other commands answer meanwhile,
// and the reply carries the remuxed file's size when the work is done.
TEST_F(RecordingWiring, FinalizeAnswersFromTheBlockingPoolWhileOtherCommandsAnswer) {
  const fs::path file = fs::path(folder_) / "raw_camera.mp4";
  const shell::Json dir_and_container = {{"outputDir", folder_}, {"container", "mp4"}};
  EXPECT_EQ(call("begin_camera_recording", dir_and_container), "ok null");
  write_fragmented_mp4(file);

  // The only blocking thread is held, so the finalize can only have run here if it ran on this thread.
  std::promise<void> release;
  runtime_.spawn_blocking([gate = release.get_future().share()] { gate.wait(); });
  auto finalized = dispatch("finalize_camera_recording", dir_and_container);
  EXPECT_EQ(read(finalized), "unsettled");
  EXPECT_EQ(read(dispatch("get_recording_status", shell::Json::object())).rfind("ok {\"is_recording\":false", 0), 0u);
  EXPECT_EQ(read(dispatch("load_camera_recording_layout", {{"outputDir", folder_}})), "ok null");
  EXPECT_EQ(read(finalized), "unsettled");
  release.set_value();
  runtime_.wait_idle();

  EXPECT_EQ(read(finalized), "ok " + std::to_string(fs::file_size(file)));
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(count_of(bytes, "ftyp"), 1u);
  EXPECT_EQ(count_of(bytes, "moof"), 0u);  // an ordinary MP4 now
  EXPECT_FALSE(fs::exists(fs::path(folder_) / "raw_camera.mp4.remux.mp4"));
}

// The first step's refusals answer at once, with their texts; an empty file answers from the pool.
TEST_F(RecordingWiring, FinalizeRefusals) {
  EXPECT_EQ(call("finalize_camera_recording", {{"outputDir", folder_}, {"container", "avi"}}),
            R"(err "Unsupported camera recording container: avi")");
  EXPECT_EQ(call("begin_camera_recording", {{"outputDir", folder_}, {"container", "mp4"}}), "ok null");
  EXPECT_EQ(call("finalize_camera_recording", {{"outputDir", folder_}, {"container", "mp4"}}),
            R"(err "Camera recording did not produce any data")");
}

}  // namespace
}  // namespace pv::recording_commands
