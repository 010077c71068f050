// Usage reporting end to end: the real program under the test services, with a fresh data folder, the usage
// endpoint on a loopback server and short reporter timing, driven by JSON lines.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "capture/private_display.h"
#include "events/usage_endpoint.h"
#include "net/testing/loopback_server.h"
#include "recording/driver_session.h"
#include "os/fs/fs.h"
#include "os/process/process.h"
#include "records/usage.h"
#include "json/json.h"

namespace pv::client_events {
namespace {

// Its own X server: the focus test activates windows, and the real-program tests on the shared display move the
// pointer and raise their own windows meanwhile.
auto* const display_env = ::testing::AddGlobalTestEnvironment(new pv::testing::PrivateDisplay());

using Json = nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using net::testing::LoopbackServer;
using net::testing::RecordedRequest;
using pv::testing::DriverSession;
using pv::testing::acknowledge_all;
using pv::testing::count_of;
using pv::testing::delivered;
using pv::testing::event_names;

constexpr const char* endpoint_path = "/api/v1/client-events";

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Gives the window of that exact title the input focus, through the window manager.
bool activate(const std::string& title) {
  auto r = os::run({"xdotool", "search", "--sync", "--name", "^" + title + "$", "windowactivate", "--sync"}, 60s);
  return r && r->status.success();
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
    return parsed && parsed->pending.empty() && parsed->installation_id == body["installation_id"].get<std::string>();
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

// A whole session's usage events: a recording, and the main window coming to the front.
class UsageE2E : public ::testing::Test {
protected:
  void SetUp() override {
    data_ = *os::make_private_temp_dir("pv-usage-e2e");
    auto server = LoopbackServer::start();
    ASSERT_TRUE(server) << server.error().to_string();
    server_ = std::move(*server);
    server_->route(endpoint_path, acknowledge_all());
  }
  void TearDown() override {
    if (server_) server_->stop();
    std::error_code ignored;
    fs::remove_all(data_, ignored);
  }

  std::map<std::string, std::string> usage_env() const {
    return {{"PENNYVALE_USAGE_ENDPOINT", server_->url(endpoint_path)}, {"PENNYVALE_USAGE_TIMING_MS", "100,300"}};
  }

  fs::path data_;
  std::unique_ptr<LoopbackServer> server_;
};

TEST_F(UsageE2E, ARecordingAddsItsStartAndItsCompletion) {
  DriverSession driver(data_, usage_env());
  ASSERT_TRUE(wait_until([&] { return count_of(delivered(*server_), "app_open") == 1; })) << driver.stderr_text();

  Json created = driver.invoke("create_recording_project");
  ASSERT_TRUE(created.contains("ok")) << created.dump();
  Json config = {
      {"output_dir", created["ok"]["path"]}, {"frame_rate", 30}, {"target", {{"type", "display"}, {"display_id", 1}}}};
  Json started = driver.invoke("start_recording", {{"config", config}});
  ASSERT_TRUE(started.contains("ok")) << started.dump() << driver.stderr_text();
  ASSERT_TRUE(wait_until([&] { return count_of(delivered(*server_), "recording_started") == 1; }))
      << driver.stderr_text();
  EXPECT_EQ(count_of(delivered(*server_), "recording_completed"), 0u) << "only once the recording is finished";
  std::this_thread::sleep_for(1s);
  Json stopped = driver.invoke("stop_recording", Json::object(), 120s);
  ASSERT_TRUE(stopped.contains("ok")) << stopped.dump() << driver.stderr_text();
  ASSERT_TRUE(wait_until([&] { return count_of(delivered(*server_), "recording_completed") == 1; }))
      << driver.stderr_text();
  driver.finish();

  std::vector<std::string> names = delivered(*server_);
  names.erase(std::remove(names.begin(), names.end(), "app_foreground"), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"app_open", "recording_started", "recording_completed"}));
  EXPECT_EQ(driver.stderr_text().find("[Usage] Background reporting stopped"), std::string::npos);
}

TEST_F(UsageE2E, TheMainWindowComingToTheFrontTwiceWithinAMinuteCountsOnce) {
  DriverSession driver(data_, usage_env());
  ASSERT_TRUE(wait_until([&] { return count_of(delivered(*server_), "app_open") == 1; })) << driver.stderr_text();
  // Another program's window takes the focus, so that each activation of main is a change of focus.
  os::SpawnOptions other;
  other.argv = {"xmessage", "-title", "pv-usage-other", "other"};
  auto other_window = os::ChildProcess::spawn(std::move(other));
  ASSERT_TRUE(other_window) << other_window.error().to_string();
  ASSERT_TRUE(activate("pv-usage-other"));
  const size_t at_start = count_of(delivered(*server_), "app_foreground");
  ASSERT_LE(at_start, 1u);

  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(activate("Pennyvale")) << round;
    ASSERT_TRUE(activate("pv-usage-other")) << round;
  }
  // The reporter waits 100 ms for events and posts at most every 300 ms here: two seconds leave room for
  // anything the changes recorded to arrive.
  ASSERT_TRUE(wait_until([&] { return count_of(delivered(*server_), "app_foreground") >= 1; }))
      << "the main window came to the front";
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(count_of(delivered(*server_), "app_foreground"), 1u)
      << "within a minute the program comes to the front once, however often its window gains focus";
  (void)other_window->kill();
  (void)other_window->wait_for(10s);
  driver.finish();
}

}  // namespace
}  // namespace pv::client_events
