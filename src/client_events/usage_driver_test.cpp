// Usage reporting end to end: the real program under the test services, with a fresh data folder, the usage
// endpoint on a loopback server and short reporter timing, driven by JSON lines.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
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

  os::SpawnOptions options;
  options.argv = {std::string(PV_BINARY_DIR) + "/bin/pennyvale-driver"};
  options.stdin_mode = os::Stdio::pipe;
  options.stdout_mode = os::Stdio::pipe;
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

  // The settings window's switch: off writes the marker, the reading follows, on removes it.
  const std::string lines =
      Json({{"invoke", "get_client_events_enabled"}, {"id", "before"}}).dump() + "\n" +
      Json({{"invoke", "set_client_events_enabled"}, {"id", "off"}, {"args", {{"enabled", false}}}}).dump() + "\n" +
      Json({{"invoke", "get_client_events_enabled"}, {"id", "after_off"}}).dump() + "\n";
  ASSERT_TRUE(child->write_stdin(lines));
  ASSERT_TRUE(wait_until([&] { return fs::exists(app_data / "disable-client-events"); }));
  std::ifstream marker(app_data / "disable-client-events", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(marker), {}), "disabled");
  ASSERT_TRUE(child->write_stdin(
      Json({{"invoke", "set_client_events_enabled"}, {"id", "on"}, {"args", {{"enabled", true}}}}).dump() + "\n" +
      Json({{"invoke", "get_client_events_enabled"}, {"id", "after_on"}}).dump() + "\n"));
  child->close_stdin();
  auto done = child->wait_for(60s);
  ASSERT_TRUE(done && *done) << "the driver did not end";
  EXPECT_FALSE(fs::exists(app_data / "disable-client-events"));

  std::map<std::string, Json> replies;
  std::istringstream out(child->stdout_text());
  for (std::string line; std::getline(out, line);) {
    Json parsed = Json::parse(line, nullptr, false);
    if (parsed.is_object() && parsed.contains("id") && parsed["id"].is_string()) replies[parsed["id"]] = parsed;
  }
  EXPECT_EQ(replies["before"]["ok"], true);
  EXPECT_EQ(replies["off"]["ok"], nullptr);
  EXPECT_EQ(replies["after_off"]["ok"], false);
  EXPECT_EQ(replies["on"]["ok"], nullptr);
  EXPECT_EQ(replies["after_on"]["ok"], true);
  // Every event sent was acknowledged, and the program printed no stop line.
  EXPECT_EQ(child->stderr_text().find("[Usage] Background reporting stopped"), std::string::npos);
  fs::remove_all(data_home);
}

}  // namespace
}  // namespace pv::client_events
