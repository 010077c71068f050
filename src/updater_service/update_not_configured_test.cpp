// A build without an update endpoint, in a process of its own (the diagnostic log is installed once a process):
// no request, no error line, one info line, and both commands answer where updates come from.
#include <gtest/gtest.h>

#include "commands/dispatcher.h"
#include "commands/test_invoke.h"
#include "net/testing/loopback_server.h"
#include "updater_service/test_log.h"
#include "updater_service/update_commands.h"
#include "updater_service/updater_service.h"

namespace pv::updater {
namespace {

using net::testing::LoopbackServer;

TEST(UpdaterWithoutEndpoint, ChecksNothingAndSaysWhereUpdatesComeFrom) {
  auto started = LoopbackServer::start();  // where a check would go if it went anywhere
  ASSERT_TRUE(started) << started.error().to_string();
  auto server = std::move(*started);
  shell::App app;
  runtime::Runtime runtime{{.workers = 1, .blocking_threads = 1}};
  // install_available_update reaches the service's managed state.
  app.manage(std::make_shared<UpdaterService>());
  commands::Dispatcher dispatcher{app, runtime, {typeid(int), typeid(UpdaterService), typeid(short)}};
  // Registered before the log exists, as the program does (its log is opened by the setup hook, later).
  UpdateCheckConfig config = build_update_check_config("", "0.1.51");
  EXPECT_TRUE(config.endpoints.empty());
  register_update_commands(dispatcher, runtime, config, "");
  testing::TestLog test_log("pv-update-none");
  ASSERT_TRUE(test_log.installed());

  const std::string answer = std::string(R"(err {"code":"not_configured","message":")") +
                             updates_from_package_manager_text + R"(","phase":"checking"})";
  for (const char* command : {"check_for_update", "install_available_update", "check_for_update"}) {
    EXPECT_EQ(commands::testing::invoke_and_wait(dispatcher, runtime, command, shell::Json::object()), answer);
  }
  EXPECT_TRUE(server->requests().empty());

  const std::string log = test_log.finish();
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
  const std::string line =
      "INFO vireoscope_lib::updater: No update endpoint in this build: updates come from the "
      "system's package manager";
  const size_t at = log.find(line);
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "one line, not one per check: " << log;
}

}  // namespace
}  // namespace pv::updater
