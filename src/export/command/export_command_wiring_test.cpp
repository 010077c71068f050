// The export commands through the real dispatcher: what each reply looks like on the wire.
#include "export/command/export_command_wiring.h"

#include <gtest/gtest.h>

#include "commands/test_invoke.h"
#include "export/command/export_jobs.h"
#include "os/shell/app.h"
#include "runtime/runtime.h"

namespace pv::export_command {
namespace {

class ExportCommands : public ::testing::Test {
protected:
  void SetUp() override {
    app_.manage(jobs_);
    register_export_commands(dispatcher_, runtime_, zero_copy_render_loop());
  }
  std::string call(const std::string& name, shell::Json args) {
    return commands::testing::invoke_and_wait(dispatcher_, runtime_, name, std::move(args));
  }
  std::shared_ptr<export_command::ExportJobs> jobs_ = std::make_shared<export_command::ExportJobs>();
  shell::App app_;
  runtime::Runtime runtime_{{.workers = 1, .blocking_threads = 1}};
  commands::Dispatcher dispatcher_{app_, runtime_, {typeid(void), typeid(void), typeid(export_command::ExportJobs)}};
};

TEST_F(ExportCommands, CancelRepliesNullAndReachesOnlyTheSamePath) {
  EXPECT_EQ(call("cancel_export", {{"outputPath", "/o/clip.mp4"}}), "ok null");
  auto guard = jobs_->claim("/o//clip.mp4");
  ASSERT_TRUE(guard);
  EXPECT_EQ(call("cancel_export", {{"outputPath", "/o/clip.mp4"}}), "ok null");
  EXPECT_FALSE(guard->cancelled());
  EXPECT_EQ(call("cancel_export", {{"outputPath", "/o//clip.mp4"}}), "ok null");
  EXPECT_TRUE(guard->cancelled());
  EXPECT_EQ(call("cancel_export", shell::Json::object()).substr(0, 4), "err ");
}

TEST_F(ExportCommands, ARequestTheReaderRefusesStartsNothing) {
  const std::string webm = call("render_export_studio_video_cmd", {{"request",
                                                                    {{"input_video", "/a/raw.mp4"},
                                                                     {"metadata_path", "/a"},
                                                                     {"output_path", "/o/clip.webm"},
                                                                     {"output_width", 1280},
                                                                     {"output_height", 720},
                                                                     {"render_cursor", true},
                                                                     {"output_format", "webm"}}}});
  EXPECT_EQ(webm,
            "err \"invalid args `request` for command `render_export_studio_video_cmd`: unknown variant "
            "`webm`, expected `mp4` or `gif`\"");
  EXPECT_TRUE(call("render_export_studio_video_cmd", shell::Json::object()).starts_with("err "));
  EXPECT_FALSE(jobs_->running());
  // A well-formed request reaches the export: here it fails on the path rules, and the slot is free again.
  const std::string refused = call("render_export_studio_video_cmd", {{"request",
                                                                       {{"input_video", "relative/raw.mp4"},
                                                                        {"metadata_path", "/a"},
                                                                        {"output_path", "/o/clip.mp4"},
                                                                        {"output_width", 1280},
                                                                        {"output_height", 720},
                                                                        {"render_cursor", true}}}});
  EXPECT_TRUE(refused.starts_with("err ")) << refused;
  EXPECT_FALSE(jobs_->running());
}

}  // namespace
}  // namespace pv::export_command
