#pragma once
// pennyvale-driver as a live session for the recording tests: commands are written while the program runs and
// its JSON lines are read as they come, so a test can act on the desktop between two commands.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/process/process.h"

namespace pv::testing {

using Json = nlohmann::json;

// Every event the program sends its windows; a name outside these is misspelt or unknown to the pages.
inline const std::vector<std::string>& front_end_events() {
  static const std::vector<std::string> names{"recording-started",
                                              "recording-pause-changed",
                                              "recording-finalizing",
                                              "recording-finalized",
                                              "export-started",
                                              "export-progress",
                                              "export-stage",
                                              "export-finished",
                                              "camera-closed",
                                              "selection-cancelled",
                                              "settings-section-requested",
                                              "transcription-progress",
                                              "transcription-model-download-progress",
                                              "transcription-model-download-error",
                                              "transcription-models-changed",
                                              "update-progress"};
  return names;
}

class DriverSession {
public:
  DriverSession(const std::filesystem::path& data_home, std::map<std::string, std::string> env = {}) {
    os::SpawnOptions options;
    options.argv = {std::string(PV_BINARY_DIR) + "/bin/pennyvale-driver"};
    options.stdin_mode = os::Stdio::pipe;
    options.stdout_mode = os::Stdio::pipe;
    options.stderr_mode = os::Stdio::pipe;
    env["XDG_DATA_HOME"] = data_home.string();
    for (auto& [key, value] : env) options.environment.emplace_back(key, value);
    options.on_stdout_line = [this](std::string_view line) {
      Json parsed = Json::parse(line, nullptr, false);
      std::lock_guard lock(mutex_);
      lines_.push_back(parsed.is_discarded() ? Json{{"unparsed", std::string(line)}} : parsed);
      if (!parsed.is_discarded() && parsed.contains("event")) event_texts_.push_back(event_text(line));
      changed_.notify_all();
    };
    options.on_stderr_line = [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      stderr_ += std::string(line) + "\n";
    };
    auto child = os::ChildProcess::spawn(std::move(options));
    EXPECT_TRUE(child) << child.error().to_string();
    if (child) child_.emplace(std::move(*child));
  }

  // Sends a command without waiting for its reply.
  void send(const std::string& name, const Json& args = Json::object()) {
    EXPECT_TRUE(child_->write_stdin(Json{{"invoke", name}, {"args", args}, {"id", name + "#sent"}}.dump() + "\n"));
  }
  [[nodiscard]] int pid() const { return child_ ? child_->pid() : 0; }

  // Sends a command and waits for its reply: {"ok": V} or {"err": V}.
  Json invoke(const std::string& name, const Json& args = Json::object(),
              std::chrono::seconds timeout = std::chrono::seconds(60)) {
    std::string id = name + "#" + std::to_string(next_id_++);
    EXPECT_TRUE(child_->write_stdin(Json{{"invoke", name}, {"args", args}, {"id", id}}.dump() + "\n"));
    std::unique_lock lock(mutex_);
    Json found;
    changed_.wait_for(lock, timeout, [&] {
      for (const auto& l : lines_) {
        if (l.contains("id") && l["id"] == id) {
          found = l;
          return true;
        }
      }
      return false;
    });
    EXPECT_FALSE(found.is_null()) << name << " got no reply in time; stderr:\n" << stderr_;
    return found;
  }

  // Waits until the program has emitted the event; answers its payload.
  std::optional<Json> wait_event(const std::string& name, std::chrono::seconds timeout = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    std::optional<Json> payload;
    changed_.wait_for(lock, timeout, [&] {
      for (const auto& l : lines_) {
        if (l.contains("event") && l["event"] == name) {
          payload = l["payload"];
          return true;
        }
      }
      return false;
    });
    return payload;
  }

  // The names of the events emitted so far, in order.
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& l : lines_) {
      if (l.contains("event"))
        names.push_back(l["event"].get<std::string>() +
                        (l["payload"].is_boolean() ? (l["payload"].get<bool>() ? ":true" : ":false") : ""));
    }
    return names;
  }

  // Every event line so far ({"event": NAME, "payload": P}), in order.
  std::vector<Json> event_lines() {
    std::lock_guard lock(mutex_);
    std::vector<Json> out;
    for (const auto& l : lines_) {
      if (l.contains("event")) out.push_back(l);
    }
    return out;
  }

  // The names of the events so far that are none of front_end_events().
  std::vector<std::string> unknown_events() {
    std::vector<std::string> unknown;
    for (const Json& l : event_lines()) {
      const std::string name = l["event"].get<std::string>();
      const auto& known = front_end_events();
      if (std::find(known.begin(), known.end(), name) == known.end()) unknown.push_back(name);
    }
    return unknown;
  }

  // Every event so far as "name payload", the payload exactly as the program wrote it (key order kept).
  std::vector<std::string> event_texts() {
    std::lock_guard lock(mutex_);
    return event_texts_;
  }

  // Waits until `ready` holds for the event lines so far.
  bool wait_lines(const std::function<bool(const std::vector<Json>&)>& ready,
                  std::chrono::seconds timeout = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (ready(event_lines())) return true;
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, std::chrono::milliseconds(50));
    }
    return false;
  }

  // Ends the input and waits for the program to exit.
  void finish() {
    if (!child_) return;
    child_->close_stdin();
    auto done = child_->wait_for(std::chrono::seconds(60));
    EXPECT_TRUE(done && *done) << "the driver did not end";
  }
  // Ends the program at once, as a crash would.
  void kill_hard() {
    if (child_) (void)child_->kill();
    (void)child_->wait_for(std::chrono::seconds(10));
  }
  // Sends SIGTERM (a logout, `systemctl stop`) and waits for the program to end; answers how it ended, or
  // nullopt when it did not end in time.
  std::optional<os::ExitStatus> terminate(std::chrono::seconds timeout = std::chrono::seconds(120)) {
    if (!child_) return std::nullopt;
    ::kill(child_->pid(), SIGTERM);
    auto done = child_->wait_for(timeout);
    if (!done || !*done) return std::nullopt;
    return **done;
  }
  std::string stderr_text() {
    std::lock_guard lock(mutex_);
    return stderr_;
  }
  // Every line of standard output so far; one that is no JSON comes as {"unparsed": text}.
  std::vector<Json> output_lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

private:
  // {"event":"NAME","payload":P} as "NAME P".
  static std::string event_text(std::string_view line) {
    constexpr std::string_view key = ",\"payload\":";
    const size_t at = line.find(key);
    if (at == std::string_view::npos || line.size() < at + key.size() + 1) return std::string(line);
    Json name = Json::parse(std::string(line.substr(0, at)) + "}", nullptr, false);
    const std::string payload(line.substr(at + key.size(), line.size() - at - key.size() - 1));
    return (name.is_object() ? name.value("event", "") : std::string()) + " " + payload;
  }

  std::optional<os::ChildProcess> child_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Json> lines_;
  std::vector<std::string> event_texts_;
  std::string stderr_;
  int next_id_ = 0;
};

}  // namespace pv::testing
