#pragma once
// Captures what the code under test logs through spdlog's default logger, so tests can check the exact lines.
// Installs itself as the default logger for its lifetime and restores the previous one afterwards.

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pv::testing {

class LogCapture {
public:
  LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4096)), previous_(spdlog::default_logger()) {
    sink_->set_pattern("%l %v");
    auto logger = std::make_shared<spdlog::logger>("capture", sink_);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
  }
  ~LogCapture() { spdlog::set_default_logger(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Every line so far as "level message", e.g. "info Using bundled FFmpeg: /x/ffmpeg".
  std::vector<std::string> lines() const { return sink_->last_formatted(); }
  bool contains(const std::string& line) const {
    auto all = lines();
    return std::any_of(all.begin(), all.end(), [&](const std::string& l) { return trim(l) == line; });
  }
  size_t count_containing(const std::string& part) const {
    auto all = lines();
    return static_cast<size_t>(
        std::count_if(all.begin(), all.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
  }
  // The number logged just before `label`, from the last line that has it; nothing when no line has it.
  std::optional<uint64_t> count_before(const std::string& label) const {
    std::optional<uint64_t> found;
    for (const std::string& line : lines()) {
      const auto at = line.find(label);
      if (at == std::string::npos || at == 0) continue;
      const auto start = line.rfind(' ', at - 1);
      found = std::stoull(line.substr(start + 1, at - start - 1));
    }
    return found;
  }

private:
  static std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
  std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace pv::testing
