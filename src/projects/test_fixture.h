#pragma once
// A private application data folder with its default projects folder, an optional second recording root and
// a free-space figure the test sets, for the project tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "os/fs/fs.h"
#include "projects/projects_env.h"

namespace pv::projects::testing {

class ProjectsFixture : public ::testing::Test {
protected:
  void SetUp() override {
    auto dir = os::make_private_temp_dir("pv-projects-test");
    ASSERT_TRUE(dir);
    base_ = std::filesystem::canonical(*dir);
    app_data_ = base_ / "appdata";
    default_root_ = app_data_ / "projects";
    std::filesystem::create_directories(default_root_);
    env_ = default_projects_env();
    env_.app_data_dir = [this]() -> Result<std::filesystem::path> { return app_data_; };
    env_.free_space = [this](const std::filesystem::path&) -> Result<uint64_t> { return free_bytes_; };
    env_.now_ms = [this] { return now_; };
    env_.recording_in_progress_dir = [this]() -> Result<std::optional<std::filesystem::path>> { return running_; };
    env_.folders_being_written = [this]() -> Result<std::vector<std::filesystem::path>> {
      std::vector<std::filesystem::path> all = finalising_;
      if (running_) all.push_back(*running_);
      return all;
    };
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::permissions(base_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(base_, ignored);
  }

  static void write(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  static std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Writes recording-storage.json with the folders, newest first.
  void configure_roots(const std::vector<std::filesystem::path>& folders) {
    std::string text = "[";
    for (size_t i = 0; i < folders.size(); ++i) text += (i ? ",\"" : "\"") + folders[i].string() + "\"";
    write(app_data_ / "recording-storage.json", text + "]");
  }
  static std::string document_text(const std::string& id, int64_t updated, const std::string& status = "editing",
                                   bool is_open = false) {
    return "{\n  \"schema_version\": 1,\n  \"id\": \"" + id + "\",\n  \"name\": \"Demo " + id +
           "\",\n  \"created_at_ms\": 1000,\n  \"updated_at_ms\": " + std::to_string(updated) +
           ",\n  \"duration_seconds\": 2.5,\n  \"is_open\": " + (is_open ? "true" : "false") + ",\n  \"status\": \"" +
           status + "\"\n}";
  }

  std::filesystem::path base_, app_data_, default_root_;
  uint64_t free_bytes_ = 10ull << 30;
  int64_t now_ = 1700000000000;
  std::optional<std::filesystem::path> running_;   // the recording in progress
  std::vector<std::filesystem::path> finalising_;  // earlier recordings still being finalised
  ProjectsEnv env_;
};

}  // namespace pv::projects::testing
