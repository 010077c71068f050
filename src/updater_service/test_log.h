#pragma once
// For the updater's tests: the process's diagnostic log written into a private folder and read back whole.
// One at a time: a process installs its log once while a guard lives.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "diagnostics/diagnostic_log.h"

namespace pv::updater::testing {

class TestLog {
public:
  explicit TestLog(const std::string& name)
      : dir_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(dir_);
    diagnostics::LogOptions options;
    options.log_dir = dir_;
    options.console = std::tmpfile();
    options.console_colours = false;
    guard_ = diagnostics::install_diagnostic_log(std::move(options));
  }
  ~TestLog() {
    guard_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  TestLog(const TestLog&) = delete;
  TestLog& operator=(const TestLog&) = delete;

  [[nodiscard]] bool installed() const { return static_cast<bool>(guard_); }
  // Ends the log (every queued line is written out) and answers the file's text.
  std::string finish() {
    const std::filesystem::path file = guard_->current_file();
    guard_.reset();
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

private:
  std::filesystem::path dir_;
  diagnostics::LogWriterGuard guard_;
};

}  // namespace pv::updater::testing
