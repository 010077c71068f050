// The recording and camera commands through the real dispatcher: what each reply looks like on the wire.
#include "recording_commands/recording_wiring.h"

#include <cstdlib>
#include <fstream>

#include "commands/dispatcher.h"
#include "commands/test_invoke.h"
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
    register_recording_commands(dispatcher_);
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
  EXPECT_EQ(chunk(std::vector<uint8_t>(1000, 'a'), {{"x-vireoscope-output-dir", recorder::testing::base64_url(folder_)}}), "ok null");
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

}  // namespace
}  // namespace pv::recording_commands
