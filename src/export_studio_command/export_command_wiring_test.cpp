// The export commands through the real dispatcher: what each reply looks like on the wire.
#include "export_studio_command/export_command_wiring.h"

#include <gtest/gtest.h>

#include "commands/test_invoke.h"
#include "export_job/export_jobs.h"
#include "os/shell/app.h"
#include "runtime/runtime.h"

namespace pv::export_studio_command {
namespace {

class ExportCommands : public ::testing::Test {
protected:
  void SetUp() override {
    app_.manage(jobs_);
    register_export_commands(dispatcher_);
  }
  std::string call(const std::string& name, shell::Json args) {
    return commands::testing::invoke_and_wait(dispatcher_, runtime_, name, std::move(args));
  }
  std::shared_ptr<export_job::ExportJobs> jobs_ = std::make_shared<export_job::ExportJobs>();
  shell::App app_;
  runtime::Runtime runtime_{{.workers = 1, .blocking_threads = 1}};
  commands::Dispatcher dispatcher_{app_, runtime_, {typeid(void), typeid(void), typeid(export_job::ExportJobs)}};
};

TEST_F(ExportCommands, CancelRepliesNullAndReachesOnlyTheSamePath) {
  EXPECT_EQ(call("cancel_export", {{"outputPath", "/o/clip.mp4"}}), "ok null");
  auto guard = export_job::claim_export_slot(jobs_, "/o//clip.mp4");
  ASSERT_TRUE(guard);
  EXPECT_EQ(call("cancel_export", {{"outputPath", "/o/clip.mp4"}}), "ok null");
  EXPECT_FALSE(guard->cancelled());
  EXPECT_EQ(call("cancel_export", {{"outputPath", "/o//clip.mp4"}}), "ok null");
  EXPECT_TRUE(guard->cancelled());
  EXPECT_EQ(call("cancel_export", shell::Json::object()).substr(0, 4), "err ");
}

}  // namespace
}  // namespace pv::export_studio_command
