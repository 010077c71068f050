#include "projects/project_command_wiring.h"

#include "commands/dispatcher.h"
#include "commands/test_invoke.h"
#include "os/shell/app.h"
#include "projects/recording_roots.h"
#include "projects/test_fixture.h"
#include "runtime/runtime.h"

namespace pv::projects {
namespace {
namespace fs = std::filesystem;

struct RecorderStub {};

// The project commands through the real dispatcher, with the application's environment pointed at a private
// data folder for the test.
class ProjectCommandWiringTest : public testing::ProjectsFixture {
protected:
  void SetUp() override {
    ProjectsFixture::SetUp();
    saved_env_ = app_projects_env();
    app_projects_env() = env_;
    app_.manage(std::make_shared<RecorderStub>());
    connect_projects_to_shell(app_);
    register_project_commands(dispatcher_, runtime_);
  }
  void TearDown() override {
    app_projects_env() = saved_env_;
    ProjectsFixture::TearDown();
  }
  // "ok <json>" or "err <json>".
  std::string call(const std::string& name, nlohmann::json args) {
    return commands::testing::invoke_and_wait(dispatcher_, runtime_, name, std::move(args));
  }

  ProjectsEnv saved_env_;
  shell::App app_;
  runtime::Runtime runtime_{{.workers = 1, .blocking_threads = 1}};
  commands::Dispatcher dispatcher_{app_, runtime_, {typeid(RecorderStub), typeid(void), typeid(void)}};
};

TEST_F(ProjectCommandWiringTest, CommandsReachTheProjects) {
  EXPECT_EQ(call("list_recent_projects", nlohmann::json::object()), "ok []");
  const std::string folder = (default_root_ / ("project-" + std::to_string(now_))).string();
  EXPECT_EQ(call("create_recording_project", nlohmann::json::object()).substr(0, 13 + folder.size()),
            "ok {\"path\":\"" + folder + "\"");
  EXPECT_EQ(call("set_project_open_state", {{"projectPath", folder}, {"isOpen", false}}), "ok null");
  EXPECT_EQ(call("path_exists", {{"path", folder + "/raw.mp4"}}), "ok false");

  const nlohmann::json good = {{"id", "a"}, {"start", 0},     {"end", 1},           {"x", 0.5},
                               {"y", 0.5},  {"zoomLevel", 2}, {"source", "manual"}, {"edited", true}};
  EXPECT_EQ(call("save_zoom_segments", {{"outputDir", folder}, {"segments", {good}}}), "ok null");
  EXPECT_EQ(call("load_zoom_segments", {{"outputDir", folder}}),
            "ok [{\"id\":\"a\",\"start\":0.0,\"end\":1.0,\"x\":0.5,\"y\":0.5,\"zoomLevel\":2.0,\"source\":\"manual\","
            "\"edited\":true}]");
  nlohmann::json bad = good;
  bad["source"] = "Click";
  const std::string refused = call("save_zoom_segments", {{"outputDir", folder}, {"segments", {bad}}});
  EXPECT_EQ(refused.rfind("err ", 0), 0u);
  EXPECT_NE(refused.find("unknown variant `Click`, expected `click` or `manual`"), std::string::npos) << refused;

  const std::string thumbnail = call("project_thumbnail", {{"projectPath", (base_ / "elsewhere").string()}});
  EXPECT_EQ(thumbnail, "err \"Project path is outside the Pennyvale recording folders\"");
  EXPECT_EQ(call("delete_recording", {{"path", folder}}), "ok null");
  EXPECT_FALSE(fs::exists(folder));
}

// The page plays and exports the paths this answer gives; it never joins a folder and a file name itself.
TEST_F(ProjectCommandWiringTest, FilesReportCarriesThePathsThePageOpens) {
  const fs::path folder = default_root_ / "take";
  write(folder / "raw_camera.webm", "webm bytes");
  for (const std::string& asked : {folder.string(), folder.string() + "/", (default_root_ / "." / "take").string()}) {
    SCOPED_TRACE(asked);
    const std::string answer = call("check_project_files", {{"projectPath", asked}});
    ASSERT_EQ(answer.rfind("ok ", 0), 0u) << answer;
    const auto report = nlohmann::json::parse(answer.substr(3));
    EXPECT_EQ(report["video"]["path"], (folder / "raw.mp4").string());
    EXPECT_EQ(report["video"]["state"], "missing");
    EXPECT_EQ(report["events"]["path"], (folder / "events.db").string());
    EXPECT_EQ(report["camera_video_path"], (folder / "raw_camera.webm").string());
  }
  fs::remove(folder / "raw_camera.webm");
  const auto without = nlohmann::json::parse(call("check_project_files", {{"projectPath", folder.string()}}).substr(3));
  EXPECT_TRUE(without["camera_video_path"].is_null());
}

TEST_F(ProjectCommandWiringTest, RootsAreGrantedToTheAssetScope) {
  write(default_root_ / "p" / "thumbnail.jpg", "jpeg");
  EXPECT_FALSE(app_.asset_scope().resolve((default_root_ / "p" / "thumbnail.jpg").string()));
  ASSERT_TRUE(allow_recording_roots_in_asset_scope(app_projects_env()));
  EXPECT_TRUE(app_.asset_scope().resolve((default_root_ / "p" / "thumbnail.jpg").string()));
}

}  // namespace
}  // namespace pv::projects
