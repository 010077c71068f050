// pennyvale-driver end to end: the real application under Xvfb, driven by JSON lines.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>
#include <sstream>

#include "commands/command_table.h"
#include "os/fs/fs.h"
#include "os/process/process.h"

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

struct DriverRun {
  pv::os::ExitStatus status;
  std::vector<Json> lines;
  std::string stderr_text;
};

DriverRun drive(const std::vector<std::string>& input, const fs::path& data_home) {
  pv::os::SpawnOptions options;
  options.argv = {std::string(PV_BINARY_DIR) + "/bin/pennyvale-driver"};
  options.stdin_mode = pv::os::Stdio::pipe;
  options.stdout_mode = pv::os::Stdio::pipe;
  options.stderr_mode = pv::os::Stdio::pipe;
  options.environment = {{"XDG_DATA_HOME", data_home.string()}};
  auto child = pv::os::ChildProcess::spawn(std::move(options));
  EXPECT_TRUE(child) << child.error().to_string();
  std::string text;
  for (const auto& line : input) text += line + "\n";
  EXPECT_TRUE(child->write_stdin(text));
  child->close_stdin();
  auto done = child->wait_for(std::chrono::seconds(60));
  EXPECT_TRUE(done && *done) << "the driver did not end";
  DriverRun run;
  if (done && *done) run.status = **done;
  std::istringstream out(child->stdout_text());
  for (std::string line; std::getline(out, line);) {
    Json parsed = Json::parse(line, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << "not a JSON line: " << line;
    run.lines.push_back(parsed);
  }
  run.stderr_text = child->stderr_text();
  return run;
}

const Json* reply(const DriverRun& run, const Json& id) {
  for (const auto& line : run.lines) {
    if (line.contains("id") && line["id"] == id) return &line;
  }
  return nullptr;
}

struct DriverTest : ::testing::Test {
  fs::path data;
  void SetUp() override { data = *pv::os::make_private_temp_dir("driver-test"); }
  void TearDown() override { fs::remove_all(data); }
};

TEST_F(DriverTest, AnswersInvokesEventsWaitsAndBadLines) {
  auto run = drive(
      {
          R"({"invoke":"get_mic_level"})",
          R"({"invoke":"get_permission_status","id":"perm"})",
          "not json",
          R"({"neither":1})",
          R"({"invoke":"open_folder","args":{"path":5}})",
          R"({"invoke":"no_such_command"})",
          R"({"invoke":"plugin:event|emit","args":{"event":"ping","payload":{"n":1}}})",
          R"({"wait":"ping","timeout_ms":10000})",
          R"({"wait":"ping","timeout_ms":200})",
          R"({"invoke":"open_folder","bytes_b64":"AAEC","headers":{"X-Test":"1"}})",
          R"({"invoke":"is_camera_window_open","window":"main"})",
      },
      data);
  EXPECT_EQ(run.status.code, 0) << run.stderr_text;
  ASSERT_NE(reply(run, 1), nullptr);
  EXPECT_EQ((*reply(run, 1))["ok"], 0.0);
  EXPECT_EQ((*reply(run, "perm"))["ok"], (Json{{"screen_recording", true}, {"accessibility", true}}));
  EXPECT_EQ((*reply(run, 3))["err"],
            "invalid args `path` for command `open_folder`: invalid type: integer `5`, expected a string");
  EXPECT_EQ((*reply(run, 4))["err"], "Command no_such_command not found");
  EXPECT_EQ((*reply(run, 5))["ok"], nullptr);
  EXPECT_EQ((*reply(run, 6))["err"],
            "invalid args `path` for command `open_folder`: command open_folder expected a value for key path but "
            "the IPC call used a bytes payload");
  EXPECT_EQ((*reply(run, 7))["ok"], false);

  int errors = 0, events = 0;
  std::vector<Json> waits;
  for (const auto& line : run.lines) {
    errors += line.contains("error");
    if (line.contains("event") && line["event"] == "ping") {
      ++events;
      EXPECT_EQ(line["payload"], (Json{{"n", 1}}));
    }
    if (line.contains("waited") || line.contains("timeout")) waits.push_back(line);
  }
  EXPECT_EQ(errors, 2);
  EXPECT_EQ(events, 1);
  // The first wait sees the emit; the second finds nothing new since it and times out.
  ASSERT_EQ(waits.size(), 2u);
  EXPECT_EQ(waits[0], (Json{{"waited", "ping"}, {"payload", {{"n", 1}}}}));
  EXPECT_EQ(waits[1], (Json{{"timeout", "ping"}}));
}

TEST_F(DriverTest, EveryCommandNameIsACommandAndExitAppEndsTheRun) {
  // These act on the desktop or end the run, so the sweep leaves them out; exit_app comes last.
  std::set<std::string> skipped{"exit_app", "open_logs_folder", "start_window_move", "close_window", "open_folder"};
  std::vector<std::string> input;
  std::vector<std::string> names;
  for (const auto& spec : pv::commands::all_commands()) {
    if (skipped.count(std::string(spec.name))) continue;
    names.emplace_back(spec.name);
    input.push_back(Json{{"invoke", spec.name}, {"args", Json::object()}, {"id", spec.name}}.dump());
  }
  auto run = drive(input, data);
  EXPECT_EQ(run.status.code, 0) << run.stderr_text;
  for (const auto& name : names) {
    const Json* line = reply(run, name);
    ASSERT_NE(line, nullptr) << name << " got no reply";
    std::string text = line->dump();
    EXPECT_EQ(text.find("not found"), std::string::npos) << text;
  }
  // exit_app ends the run at once with code 0, whatever input is left.
  auto exited = drive({R"({"invoke":"exit_app"})", R"({"wait":"never","timeout_ms":20000})"}, data);
  EXPECT_EQ(exited.status.code, 0) << exited.stderr_text;
}

}  // namespace
