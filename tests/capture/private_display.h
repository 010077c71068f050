#pragma once
// A private X server (Xvfb on a display it picks itself) with openbox, for tests whose pictures must not be
// disturbed by other tests' windows. It sets DISPLAY for this process and stops both processes by their PID.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/process/process.h"

namespace pv::testing {

class PrivateDisplay : public ::testing::Environment {
public:
  // Extra Xvfb arguments, e.g. {"-extension", "MIT-SHM"} for a server without shared memory.
  explicit PrivateDisplay(std::vector<std::string> server_arguments = {})
      : server_arguments_(std::move(server_arguments)) {}

  void SetUp() override {
    auto number = std::make_shared<std::atomic<int>>(-1);
    os::SpawnOptions xvfb;
    // -displayfd 1: Xvfb picks a free display and writes its number on standard output once it accepts clients.
    xvfb.argv = {"Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"};
    xvfb.argv.insert(xvfb.argv.end(), server_arguments_.begin(), server_arguments_.end());
    xvfb.stdout_mode = os::Stdio::pipe;
    xvfb.on_stdout_line = [number](std::string_view line) {
      if (!line.empty()) number->store(std::stoi(std::string(line)));
    };
    auto server = os::ChildProcess::spawn(std::move(xvfb));
    ASSERT_TRUE(server) << server.error().to_string();
    xvfb_.emplace(std::move(*server));
    // Xvfb names its display within a second on a quiet machine; beside parallel builds (load 30 on 8 cores)
    // a start was seen to fail after 10 s, so it gets a minute, and a server that ends says how.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string ended;
    while (number->load() < 0 && ended.empty() && std::chrono::steady_clock::now() < deadline) {
      auto exited = xvfb_->wait_for(std::chrono::milliseconds(25));
      if (exited && exited->has_value()) ended = ": it ended, " + (*exited)->to_string();
    }
    ASSERT_GE(number->load(), 0) << "Xvfb did not start" << (ended.empty() ? " within a minute" : ended);
    display_ = ":" + std::to_string(number->load());
    setenv("DISPLAY", display_.c_str(), 1);
    os::SpawnOptions wm;
    wm.argv = {"openbox", "--sm-disable"};
    auto openbox = os::ChildProcess::spawn(std::move(wm));
    ASSERT_TRUE(openbox) << openbox.error().to_string();
    openbox_.emplace(std::move(*openbox));
    for (int i = 0; i < 200; ++i) {
      auto check = os::run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
      if (check && check->status.success() && check->stdout_text.find("window id") != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  void TearDown() override {
    openbox_.reset();  // killed and reaped by PID
    xvfb_.reset();
  }
  const std::string& display() const { return display_; }
  // Kills the X server (by its PID) while its clients still talk to it.
  void kill_server() { xvfb_.reset(); }

private:
  std::vector<std::string> server_arguments_;
  std::optional<os::ChildProcess> xvfb_;
  std::optional<os::ChildProcess> openbox_;
  std::string display_;
};

}  // namespace pv::testing
