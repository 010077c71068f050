// Usage events of a whole session of the real program: pennyvale-driver with a fresh data folder, the usage
// endpoint on a loopback server that acknowledges every batch, and short reporter timing. What the endpoint
// receives is the record of what the program counted: a recording, and the main window coming to the front.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "net/testing/loopback_server.h"
#include "os/fs/fs.h"
#include "os/process/process.h"
#include "recording/driver_session.h"

namespace {

namespace fs = std::filesystem;
using pv::net::testing::LoopbackServer;
using pv::net::testing::RecordedRequest;
using pv::net::testing::Scenario;
using pv::testing::DriverSession;
using pv::testing::Json;
using namespace std::chrono_literals;

constexpr const char* endpoint_path = "/api/v1/client-events";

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

// Every event name the endpoint received, in the order of the batches and of the events in them.
std::vector<std::string> delivered(const LoopbackServer& server) {
  std::vector<std::string> names;
  for (const auto& request : server.requests()) {
    Json body = Json::parse(request.body, nullptr, false);
    if (!body.is_object()) continue;
    for (const auto& e : body["events"]) names.push_back(e.value("name", ""));
  }
  return names;
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return done();
}

size_t count_of(const std::vector<std::string>& names, const std::string& name) {
  return static_cast<size_t>(std::count(names.begin(), names.end(), name));
}

bool run_ok(const std::vector<std::string>& argv) {
  auto r = pv::os::run(argv);
  return r && r->status.success();
}

// Gives the window of that exact title the input focus, through the window manager.
bool activate(const std::string& title) {
  return run_ok({"xdotool", "search", "--sync", "--name", "^" + title + "$", "windowactivate", "--sync"});
}

class UsageE2E : public ::testing::Test {
protected:
  void SetUp() override {
    data_ = *pv::os::make_private_temp_dir("pv-usage-e2e");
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
  ASSERT_TRUE(eventually([&] { return count_of(delivered(*server_), "app_open") == 1; })) << driver.stderr_text();

  Json created = driver.invoke("create_recording_project");
  ASSERT_TRUE(created.contains("ok")) << created.dump();
  Json config = {{"output_dir", created["ok"]["path"]},
                 {"frame_rate", 30},
                 {"target", {{"type", "display"}, {"display_id", 1}}}};
  Json started = driver.invoke("start_recording", {{"config", config}});
  ASSERT_TRUE(started.contains("ok")) << started.dump() << driver.stderr_text();
  ASSERT_TRUE(eventually([&] { return count_of(delivered(*server_), "recording_started") == 1; }))
      << driver.stderr_text();
  EXPECT_EQ(count_of(delivered(*server_), "recording_completed"), 0u) << "only once the recording is finished";
  std::this_thread::sleep_for(1s);
  Json stopped = driver.invoke("stop_recording", Json::object(), 120s);
  ASSERT_TRUE(stopped.contains("ok")) << stopped.dump() << driver.stderr_text();
  ASSERT_TRUE(eventually([&] { return count_of(delivered(*server_), "recording_completed") == 1; }))
      << driver.stderr_text();
  driver.finish();

  std::vector<std::string> names = delivered(*server_);
  names.erase(std::remove(names.begin(), names.end(), "app_foreground"), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"app_open", "recording_started", "recording_completed"}));
  EXPECT_EQ(driver.stderr_text().find("[Usage] Background reporting stopped"), std::string::npos);
}

TEST_F(UsageE2E, TheMainWindowComingToTheFrontTwiceWithinAMinuteCountsOnce) {
  DriverSession driver(data_, usage_env());
  ASSERT_TRUE(eventually([&] { return count_of(delivered(*server_), "app_open") == 1; })) << driver.stderr_text();
  // Another program's window takes the focus, so that each activation of main is a change of focus.
  pv::os::SpawnOptions other;
  other.argv = {"xmessage", "-title", "pv-usage-other", "other"};
  auto other_window = pv::os::ChildProcess::spawn(std::move(other));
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
  ASSERT_TRUE(eventually([&] { return count_of(delivered(*server_), "app_foreground") >= 1; }))
      << "the main window came to the front";
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(count_of(delivered(*server_), "app_foreground"), 1u)
      << "within a minute the program comes to the front once, however often its window gains focus";
  (void)other_window->kill();
  (void)other_window->wait_for(10s);
  driver.finish();
}

}  // namespace
