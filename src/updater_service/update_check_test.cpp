// The check command through the real dispatcher against a loopback update endpoint.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/dispatcher.h"
#include "commands/test_invoke.h"
#include "diagnostics/diagnostic_log.h"
#include "net/http_client.h"
#include "net/testing/loopback_server.h"
#include "updater_service/test_log.h"
#include "updater_service/update_commands.h"

namespace pv::updater {
namespace {

namespace fs = std::filesystem;
using net::testing::LoopbackServer;
using net::testing::Scenario;

constexpr const char* manifest_path = "/Vireoscope/linux/latest.json";

Scenario json_reply(std::string body) {
  Scenario s;
  s.headers = {{"Content-Type", "application/json"}};
  s.body = std::make_shared<const std::string>(std::move(body));
  return s;
}

std::string platforms_manifest(const std::string& version, const std::string& key) {
  return R"({"version":")" + version + R"(","notes":"n","pub_date":"2026-12-15T10:00:00Z","platforms":{")" + key +
         R"(":{"url":"https://example.invalid/p","signature":"c2ln"}}})";
}

struct Updater : ::testing::Test {
  shell::App app;
  runtime::Runtime runtime{{.workers = 2, .blocking_threads = 4}};
  commands::Dispatcher dispatcher{app, runtime, {typeid(int), typeid(long), typeid(short)}};
  std::unique_ptr<LoopbackServer> server;

  void SetUp() override {
    auto started = LoopbackServer::start();
    ASSERT_TRUE(started) << started.error().to_string();
    server = std::move(*started);
  }

  std::string check(const UpdateCheckConfig& config) {
    register_update_commands(dispatcher, runtime, config, "");
    return commands::testing::invoke_and_wait(dispatcher, runtime, "check_for_update", shell::Json::object());
  }

  UpdateCheckConfig config_for(std::string endpoint_path) {
    UpdateCheckConfig config = build_update_check_config(server->url(endpoint_path), "0.1.51");
    config.bundle_type = "unknown";
    return config;
  }
};

// The progress as every window gets it; a failed emit's warning is checked with the log below.
void emit_progress_that_fails(std::vector<std::string>& sent) {
  records::UpdateProgress progress;
  progress.operation_id = 7;
  progress.phase = records::UpdatePhase::checking;
  emit_update_progress(
      [&](const std::string& name, const std::string& payload) -> Status {
        sent.push_back(name + " " + payload);
        return Error("the webviews are gone");
      },
      progress);
}

TEST_F(Updater, CheckAnswersByTheEndpointsReply) {
  testing::TestLog test_log("pv-update-check");
  ASSERT_TRUE(test_log.installed());

  // A progress event that cannot be sent is a warning and nothing else; the payload keeps the record's order.
  std::vector<std::string> sent;
  emit_progress_that_fails(sent);
  EXPECT_EQ(sent, std::vector<std::string>{
                      R"(update-progress {"operationId":7,"phase":"checking","downloadedBytes":0,"totalBytes":null,)"
                      R"("percent":null,"bytesPerSecond":null})"});

  const std::string latest = R"({"available":false,"version":null})";
  const std::string failed = R"(err {"code":"check_failed","message":")";
  struct Case {
    const char* name;
    Scenario reply;
    std::string expect;  // the whole reply, or its start for failures
  } cases[] = {
      {"no content", net::testing::status_reply(204), "ok " + latest},
      {"equal version", json_reply(platforms_manifest("0.1.51", "linux-x86_64")), "ok " + latest},
      {"older version", json_reply(platforms_manifest("0.1.50", "linux-x86_64")), "ok " + latest},
      {"newer", json_reply(platforms_manifest("0.1.52", "linux-x86_64")),
       R"(ok {"available":true,"version":"0.1.52"})"},
      {"newer beta", json_reply(platforms_manifest("0.1.52-beta", "linux-x86_64")),
       R"(ok {"available":true,"version":"0.1.52-beta"})"},
      {"older release candidate", json_reply(platforms_manifest("0.1.51-rc.1", "linux-x86_64")), "ok " + latest},
      {"flat form", json_reply(R"({"version":"0.2.0","url":"https://example.invalid/p","signature":"c2ln"})"),
       R"(ok {"available":true,"version":"0.2.0"})"},
      {"newer, only windows", json_reply(platforms_manifest("0.1.52", "windows-x86_64")),
       failed + R"(the release manifest has no platform entry linux-x86_64","phase":"checking"})"},
      {"flat without signature", json_reply(R"({"version":"0.2.0","url":"https://example.invalid/p"})"),
       failed + "could not fetch a valid release manifest from the update endpoints: invalid release manifest: "
                "neither `platforms` nor both `url` and `signature`\",\"phase\":\"checking\"}"},
      {"pub_date yesterday", json_reply(R"({"version":"0.2.0","url":"u","signature":"s","pub_date":"yesterday"})"),
       failed},
      {"server error", net::testing::status_reply(500, "boom"),
       failed + "could not fetch a valid release manifest from the update endpoints: HTTP status 500"},
      {"not found", net::testing::status_reply(404), failed},
      {"bad JSON", json_reply("{\"version\": "), failed},
      {"duplicate key", json_reply(R"({"version":"0.2.0","version":"0.2.1","url":"u","signature":"s"})"),
       failed + "could not fetch a valid release manifest from the update endpoints: duplicate key `version` in "
                "the release manifest\",\"phase\":\"checking\"}"},
  };
  int failures = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    size_t before = server->requests().size();
    server->route(manifest_path, c.reply);
    std::string reply = check(config_for("/Vireoscope/{{target}}/latest.json"));
    EXPECT_EQ(reply.substr(0, c.expect.size()), c.expect) << reply;
    if (reply.rfind("err ", 0) == 0) ++failures;
    auto requests = server->requests();
    ASSERT_EQ(requests.size(), before + 1);
    const auto& seen = requests.back();
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.path, manifest_path);
    EXPECT_EQ(net::find_header(seen.headers, "Accept").value_or(""), "application/json");
    EXPECT_EQ(net::find_header(seen.headers, "User-Agent").value_or(""), "Pennyvale-Updater/0.1.51");
  }

  // The percent-encoded placeholders are filled in too.
  server->route("/linux/x86_64/0.1.51/unknown/latest.json", net::testing::status_reply(204));
  EXPECT_EQ(check(config_for("/%7B%7Btarget%7D%7D/{{arch}}/%7B%7Bcurrent_version%7D%7D/{{bundle_type}}/latest.json")),
            "ok " + latest);

  // Every failure left exactly one error line with its phase, code and error.
  const std::string log = test_log.finish();
  int lines = 0;
  for (size_t at = log.find("Updater operation failed"); at != std::string::npos;
       at = log.find("Updater operation failed", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, failures) << log;
  EXPECT_NE(log.find("ERROR vireoscope_lib::updater: Updater operation failed phase=\"Checking\" "
                     "code=\"check_failed\" error=\"the release manifest has no platform entry linux-x86_64\""),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" WARN vireoscope_lib::updater: Failed to emit updater progress "
                     "error=\"the webviews are gone\""),
            std::string::npos)
      << log;
}

TEST_F(Updater, CheckGivesUpOnASilentEndpointAfterItsLimit) {
  Scenario silent = json_reply(platforms_manifest("0.1.52", "linux-x86_64"));
  silent.stall_after = 0;  // the head goes out, the body never does
  server->route(manifest_path, silent);
  auto start = std::chrono::steady_clock::now();
  std::string reply = check(config_for(manifest_path));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(reply.rfind(R"(err {"code":"check_failed")", 0), 0u) << reply;
  EXPECT_GE(seconds, 7.5);
  EXPECT_LT(seconds, 12.0);
}

TEST_F(Updater, ChecksRunSideBySide) {
  Scenario slow = json_reply(platforms_manifest("0.1.52", "linux-x86_64"));
  slow.chunk_bytes = 8;
  slow.chunk_interval = std::chrono::milliseconds(40);
  server->route(manifest_path, slow);
  register_update_commands(dispatcher, runtime, config_for(manifest_path), "");
  std::vector<std::string> replies(3);
  std::mutex mutex;
  for (size_t i = 0; i < replies.size(); ++i) {
    shell::InvokeRequest request;
    request.command = "check_for_update";
    request.args = shell::Json::object();
    request.window_label = "main";
    request.reply = shell::Responder([&, i](bool ok, std::string text) {
      std::lock_guard lock(mutex);
      replies[i] = (ok ? "ok " : "err ") + text;
    });
    dispatcher.timed_invoke_dispatch(std::move(request));
  }
  ASSERT_TRUE(server->wait_for_requests(3, std::chrono::seconds(5)));
  runtime.wait_idle();
  for (const auto& reply : replies) EXPECT_EQ(reply, R"(ok {"available":true,"version":"0.1.52"})");
}

}  // namespace
}  // namespace pv::updater
