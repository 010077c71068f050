// A page in a real window sends a large editor state through the real dispatcher and project commands: one
// above its limit is refused with a text that says so, and one below it is read and saved off the UI thread,
// so that a small command asked for meanwhile is answered first.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "commands/dispatcher.h"
#include "lib/config.h"
#include "os/fs/fs.h"
#include "os/shell/app.h"
#include "projects/project_command_wiring.h"
#include "projects/projects_env.h"
#include "runtime/runtime.h"
#include "shell/page_assets.h"

namespace pv {
namespace {

namespace fs = std::filesystem;
using shell::Json;
using shell::testing::slurp;

struct RecorderStub {};

TEST(LargeArguments, AreReadOffTheUiThreadAndRefusedAboveTheirLimit) {
  const fs::path root = *os::make_private_temp_dir("large-arguments");
  const fs::path project = root / "data" / "projects" / "project-1700000000000";
  fs::create_directories(project);
  std::ofstream(project / "project.json")
      << R"({"schema_version":1,"id":"project-1700000000000","name":"Demo","created_at_ms":1000,)"
      << R"("updated_at_ms":1000,"duration_seconds":2.5,"is_open":false,"status":"editing"})";
  const projects::ProjectsEnv saved_env = projects::app_projects_env();
  projects::app_projects_env().app_data_dir = [root]() -> Result<fs::path> { return root / "data"; };

  shell::testing::TestAssets assets;
  assets.add("index.html", slurp(fs::path(PV_SOURCE_DIR) / "tests/shell/page/index.html"));
  assets.add("test.js", slurp(fs::path(PV_SOURCE_DIR) / "tests/shell/large_arguments_page.js"));
  shell::Context context;
  context.assets = assets.table();
  context.config.content_security_policy = app::content_security_policy();
  context.config.ephemeral = true;
  context.config.exit_when_last_window_closes = false;
  shell::WindowConfig main;
  main.label = "main";
  main.page = "index.html?project=" + shell::percent_encode_path(project.string());
  main.width = 300;
  main.height = 200;
  context.config.windows = {main};

  shell::App app;
  app.manage(std::make_shared<RecorderStub>());
  runtime::Runtime runtime({.workers = 2, .blocking_threads = 2});
  commands::Dispatcher dispatcher(app, runtime, {typeid(RecorderStub), typeid(void), typeid(void)});
  projects::register_project_commands(dispatcher, runtime);
  dispatcher.set_operation("get_recording_status",
                           [](commands::CommandContext&) { return commands::Outcome::success(Json("idle")); });
  std::atomic<bool> reported = false;
  Json report;
  app.set_invoke_handler([&](shell::InvokeRequest&& call) {
    if (call.command != "report") return dispatcher.timed_invoke_dispatch(std::move(call));
    EXPECT_TRUE(shell::read_pending_args(call));
    report = call.args;
    reported = true;
    call.reply.resolve(nullptr);
    app.exit(0);
    return true;
  });
  std::thread watchdog;
  app.set_setup([&](shell::App& a) -> Status {
    watchdog = std::thread([&a, &reported] {
      for (int i = 0; i < 1200 && !reported; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (!reported) a.exit(3);
    });
    return ok();
  });
  Status ran = app.run(std::move(context));
  reported = true;
  if (watchdog.joinable()) watchdog.join();
  runtime.wait_idle();
  projects::app_projects_env() = saved_env;
  ASSERT_TRUE(ran) << ran.error().to_string();
  ASSERT_EQ(app.exit_code(), 0) << "the page did not report in time";

  ASSERT_TRUE(report.contains("order") && !report.contains("exception")) << report.dump(2);
  EXPECT_EQ(report["refused"]["err"], "The editor state is too large to save: 9.0 MB (the limit is 8 MB)");
  EXPECT_EQ(report["status"]["ok"], "idle");
  EXPECT_EQ(report["saved"]["ok"]["duration_seconds"], 3.0) << report["saved"].dump();
  EXPECT_EQ(report["order"], (Json{"status", "save"}));
  const Json document = Json::parse(slurp(project / "project.json"));
  EXPECT_EQ(document["editor_state"]["notes"].get<std::string>().size(), 7u << 20);
  EXPECT_EQ(document["duration_seconds"], 3.0);
  fs::remove_all(root);
}

}  // namespace
}  // namespace pv
