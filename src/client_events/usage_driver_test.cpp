// Usage reporting end to end: the real program under the test services, with a fresh data folder, the usage
// endpoint on a loopback server and short reporter timing, driven by JSON lines.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "net/testing/loopback_server.h"
#include "os/fs/fs.h"
#include "os/process/process.h"
#include "records/usage.h"
#include "json/json.h"

namespace pv::client_events {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using net::testing::LoopbackServer;
using net::testing::RecordedRequest;
using net::testing::Scenario;

constexpr const char* endpoint_path = "/api/v1/client-events";

// Acknowledges every event of each batch it receives.
Scenario acknowledge_all() {
  Scenario s;
  s.handler = [](const RecordedRequest& request) {
    Json ack = {{"success", true}, {"accepted_ids", Json::array()}};
    Json body = Json::parse(request.body, nullptr, false);
    if (body.is_object() && body.contains("events")) {
      for (const auto& e : body["events"]) ack["accepted_ids"].push_back(e.value("id", ""));
    }
    Scenario reply;
    reply.body = std::make_shared<const std::string>(ack.dump());
    return reply;
  };
  return s;
}

std::vector<std::string> event_names(const RecordedRequest& request) {
  std::vector<std::string> names;
  Json body = Json::parse(request.body, nullptr, false);
  if (!body.is_object()) return names;
  for (const auto& e : body["events"]) names.push_back(e.value("name", ""));
  return names;
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(UsageDriver, AppOpenIsQueuedAndDeliveredAndTheSwitchPersists) {
  auto server = LoopbackServer::start();
  ASSERT_TRUE(server) << server.error().to_string();
  (*server)->route(endpoint_path, acknowledge_all());
  auto made = os::make_private_temp_dir("usage-driver");
  ASSERT_TRUE(made);
  const fs::path data_home = fs::canonical(*made);
  const fs::path app_data = data_home / os::app_identifier;

  // Replies by id, as the driver writes them.
  std::mutex replies_mutex;
  std::map<std::string, Json> replies;
  const auto reply = [&](const std::string& id) -> std::optional<Json> {
    std::optional<Json> found;
    wait_until([&] {
      std::lock_guard lock(replies_mutex);
      if (replies.count(id)) found = replies[id];
      return found.has_value();
    });
    return found;
  };
  os::SpawnOptions options;
  options.argv = {std::string(PV_BINARY_DIR) + "/bin/pennyvale-driver"};
  options.stdin_mode = os::Stdio::pipe;
  options.stdout_mode = os::Stdio::pipe;
  options.on_stdout_line = [&](std::string_view line) {
    Json parsed = Json::parse(line, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("id") || !parsed["id"].is_string()) return;
    std::lock_guard lock(replies_mutex);
    replies[parsed["id"]] = parsed;
  };
  options.stderr_mode = os::Stdio::pipe;
  options.environment = {{"XDG_DATA_HOME", data_home.string()},
                         {"PENNYVALE_USAGE_ENDPOINT", (*server)->url(endpoint_path)},
                         {"PENNYVALE_USAGE_TIMING_MS", "100,300"}};
  auto child = os::ChildProcess::spawn(std::move(options));
  ASSERT_TRUE(child) << child.error().to_string();

  // Right after start: app_open is queued in client-events.json and posted.
  ASSERT_TRUE((*server)->wait_for_requests(1, 60s));
  const RecordedRequest first = (*server)->requests().front();
  EXPECT_EQ(first.method, "POST");
  EXPECT_EQ(event_names(first), std::vector<std::string>{"app_open"});
  EXPECT_EQ(net::find_header(first.headers, "user-agent"), "Razirir-Uzozu/0.1.51");
  const Json body = Json::parse(first.body);
  EXPECT_EQ(body["product"], "pennyvale");
  EXPECT_EQ(body["events"][0]["platform"], "linux");
  const fs::path queue = app_data / "client-events.json";
  // Acknowledged: the queue file keeps its installation id and no pending event.
  ASSERT_TRUE(wait_until([&] {
    auto text = os::read_file(queue);
    if (!text) return false;
    auto parsed = json::from_text<records::Queue>(*text);
    return parsed && parsed->pending.empty() && parsed->installation_id == body["installation_id"];
  }));

  // The settings window's switch: off writes the marker and the reading follows; on removes it. Each line
  // goes once the previous reply is in (the switch is a task command, the reading runs at once).
  const auto invoke = [&](const std::string& id, const std::string& name, Json args) {
    Json line = {{"invoke", name}, {"id", id}};
    if (!args.is_null()) line["args"] = std::move(args);
    EXPECT_TRUE(child->write_stdin(line.dump() + "\n"));
    return reply(id);
  };
  EXPECT_EQ(invoke("before", "get_client_events_enabled", nullptr).value_or(Json())["ok"], true);
  EXPECT_EQ(invoke("off", "set_client_events_enabled", {{"enabled", false}}).value_or(Json())["ok"], nullptr);
  EXPECT_EQ(invoke("after_off", "get_client_events_enabled", nullptr).value_or(Json())["ok"], false);
  std::ifstream marker(app_data / "disable-client-events", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(marker), {}), "disabled");
  EXPECT_EQ(invoke("on", "set_client_events_enabled", {{"enabled", true}}).value_or(Json())["ok"], nullptr);
  EXPECT_EQ(invoke("after_on", "get_client_events_enabled", nullptr).value_or(Json())["ok"], true);
  EXPECT_FALSE(fs::exists(app_data / "disable-client-events"));
  child->close_stdin();
  auto done = child->wait_for(60s);
  ASSERT_TRUE(done && *done) << "the driver did not end";
  // Every event sent was acknowledged, and the program printed no stop line.
  EXPECT_EQ(child->stderr_text().find("[Usage] Background reporting stopped"), std::string::npos);
  fs::remove_all(data_home);
}

}  // namespace
}  // namespace pv::client_events
