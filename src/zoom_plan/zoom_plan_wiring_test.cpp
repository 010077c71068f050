#include "zoom_plan/zoom_plan_wiring.h"

#include "commands/dispatcher.h"
#include "commands/test_invoke.h"
#include "db/events_db.h"
#include "db/events_io.h"
#include "os/shell/app.h"
#include "projects/project_command_wiring.h"
#include "projects/test_fixture.h"
#include "runtime/runtime.h"
#include "zoom_plan/zoom_plan_test_support.h"

namespace pv::zoom {
namespace {
namespace fs = std::filesystem;
using namespace zoom::testing;

struct RecorderStub {};

// generate_auto_zoom_plan through the real dispatcher, assembled as the application does it.
class ZoomPlanWiringTest : public projects::testing::ProjectsFixture {
protected:
  void SetUp() override {
    ProjectsFixture::SetUp();
    saved_env_ = projects::app_projects_env();
    projects::app_projects_env() = env_;
    app_.manage(std::make_shared<RecorderStub>());
    projects::register_project_commands(dispatcher_, runtime_);
    register_zoom_plan_commands(dispatcher_);
    folder_ = default_root_ / "project-1";
    fs::create_directories(folder_);
  }
  void TearDown() override {
    projects::app_projects_env() = saved_env_;
    ProjectsFixture::TearDown();
  }
  // "ok <json>" or "err <json>".
  std::string call(nlohmann::json args) {
    return commands::testing::invoke_and_wait(dispatcher_, runtime_, "generate_auto_zoom_plan", std::move(args));
  }
  // A stopped 2 s recording at 2 fps with one click at 0.5 s.
  void record() {
    auto store = db::open_events_db(folder_ / "events.db");
    ASSERT_TRUE(store) << store.error().to_string();
    const std::vector<InputEvent> events = {event_at(0.5, 0.5, 0.5, left_click)};
    ASSERT_TRUE(db::insert_event_batch(**store, events, {}));
    ASSERT_TRUE(db::write_session_metadata(**store, recording(2.0, 2)));
  }

  projects::ProjectsEnv saved_env_;
  shell::App app_;
  runtime::Runtime runtime_{{.workers = 1, .blocking_threads = 1}};
  pv::commands::Dispatcher dispatcher_{app_, runtime_, {typeid(RecorderStub), typeid(void), typeid(void)}};
  fs::path folder_;
};

TEST_F(ZoomPlanWiringTest, PlansThroughTheDispatcher) {
  record();
  const std::string planned = call({{"outputDir", folder_.string()}});
  EXPECT_TRUE(planned.starts_with(R"(ok {"segments":[{"id":"auto-click-500","start":0.2,"end":1.8,)")) << planned;
  EXPECT_EQ(planned.substr(0, 200), call({{"outputDir", folder_.string()}, {"segments", nullptr}}).substr(0, 200));

  const std::string kept = call({{"outputDir", folder_.string()}, {"segments", nlohmann::json::array()}});
  EXPECT_TRUE(kept.starts_with(R"(ok {"segments":[],"cameraPath":[{"timestamp":0.0,"zoom":1.0,"x":0.5,"y":0.5},)"))
      << kept;

  const std::string refused = call({{"outputDir", folder_.string()}, {"segments", {{{"id", "a"}}}}});
  EXPECT_TRUE(refused.starts_with("err \"invalid args `segments` for command `generate_auto_zoom_plan`: ")) << refused;

  fs::remove(folder_ / "events.db");
  EXPECT_EQ(call({{"outputDir", folder_.string()}}),
            "err \"Events database not found at " + (folder_ / "events.db").string() + "\"");
}

}  // namespace
}  // namespace pv::zoom
