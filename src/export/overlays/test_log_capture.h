#pragma once
// Test helper: the process's diagnostic log, installed once with its console copy in a temporary file, so a
// test can wait for the line it expects.

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "diagnostics/diagnostic_log.h"

namespace pv::export_overlays::testing {

class LogCapture {
public:
  static LogCapture& instance() {
    static LogCapture capture;
    return capture;
  }
  // Everything logged so far.
  std::string text() const {
    std::fflush(file_);
    std::string out;
    std::FILE* reader = std::fopen(path_.c_str(), "rb");
    if (reader == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, reader)) > 0) out.append(buf, n);
    std::fclose(reader);
    return out;
  }
  // Waits until the log holds `needle` after byte `from`; the writer thread is asynchronous.
  bool wait_for(std::string_view needle, size_t from = 0) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string all = text();
      if (all.size() > from && all.find(needle, from) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  size_t size() const { return text().size(); }

private:
  LogCapture() {
    char name[] = "/tmp/pv-text-overlays-log-XXXXXX";
    const int fd = mkstemp(name);
    path_ = name;
    file_ = fdopen(fd, "w+");
    diagnostics::LogOptions options;
    options.console = file_;
    options.console_colours = false;
    guard_ = diagnostics::install_diagnostic_log(options);
  }
  ~LogCapture() {
    guard_.reset();
    std::fclose(file_);
    std::remove(path_.c_str());
  }
  std::string path_;
  std::FILE* file_ = nullptr;
  diagnostics::LogWriterGuard guard_;
};

}  // namespace pv::export_overlays::testing
