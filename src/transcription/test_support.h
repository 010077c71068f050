#pragma once
// A private data folder and an environment whose events are recorded, for the model tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "json/json.h"
#include "os/fs/fs.h"
#include "runtime/runtime.h"
#include "transcription/transcription_env.h"

namespace pv::transcription::testing {

struct EmittedEvent {
  std::string name;
  nlohmann::json payload;
  std::chrono::steady_clock::time_point at;
  std::string text;  // the payload as every window gets it
};

class ModelFixture : public ::testing::Test {
protected:
  void SetUp() override {
    auto dir = os::make_private_temp_dir("pv-transcription-test");
    ASSERT_TRUE(dir) << dir.error().to_string();
    data_ = std::filesystem::canonical(*dir);
    env_.app_data_dir = [this]() -> Result<std::filesystem::path> { return data_; };
    env_.emit = [this](const std::string& name, const std::string& payload) -> Status {
      std::lock_guard lock(mutex_);
      events_.push_back({name, nlohmann::json::parse(payload), std::chrono::steady_clock::now(), payload});
      if (fail_emits_) return Error("the webviews are gone");
      return ok();
    };
    env_.log_error = [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      log_.emplace_back(line);
    };
    env_.runtime = &runtime_;
  }
  void TearDown() override {
    runtime_.wait_idle();
    std::error_code ignored;
    std::filesystem::remove_all(data_, ignored);
  }

  [[nodiscard]] std::filesystem::path settings_path() const { return data_ / "transcription" / "settings.json"; }
  [[nodiscard]] std::filesystem::path model_path(const std::string& file_name) const {
    return data_ / "transcription" / "models" / file_name;
  }
  static void write(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<EmittedEvent> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> log() {
    std::lock_guard lock(mutex_);
    return log_;
  }
  void clear_events() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

  std::filesystem::path data_;
  runtime::Runtime runtime_{runtime::RuntimeOptions{.workers = 2, .blocking_threads = 4}};
  TranscriptionEnv env_;
  std::mutex mutex_;
  std::vector<EmittedEvent> events_;
  std::vector<std::string> log_;
  bool fail_emits_ = false;  // every emit is recorded, then fails (guarded by mutex_)
};

}  // namespace pv::transcription::testing
