#pragma once
// The file half of the diagnostic log: one file a day, `pennyvale.YYYY-MM-DD.log` (the UTC date), appended to,
// in one folder. Whenever it opens a day's file (at start and at each new UTC day) it deletes the oldest files
// of that name form until at most `max_files` remain, the new one included. Other files are never touched.
//
// Called only by the log writer thread (spdlog serialises sink calls behind the sink's own mutex).

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

#include <spdlog/sinks/base_sink.h>

#include "common/error.h"

namespace pv::diagnostics {

// Seven days of history: enough to cover a week of support questions, small enough to never matter on disk.
inline constexpr size_t default_max_log_files = 7;

// "pennyvale.2026-12-14.log" for that UTC day.
std::string daily_log_file_name(std::chrono::system_clock::time_point when);

class DailyFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
  // Creates the folder when missing and opens today's file; fails with the operating system's text.
  static Result<std::shared_ptr<DailyFileSink>> open(std::filesystem::path folder, size_t max_files,
                                                     std::chrono::system_clock::time_point now);
  ~DailyFileSink() override;

  std::filesystem::path current_path();

protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override;

private:
  DailyFileSink(std::filesystem::path folder, size_t max_files);
  Status open_day(std::chrono::system_clock::time_point when);
  void prune();

  std::filesystem::path folder_;
  size_t max_files_;
  std::string current_name_;
  std::chrono::system_clock::time_point next_day_;  // the UTC midnight after the open file's day
  std::FILE* file_ = nullptr;
};

}  // namespace pv::diagnostics
