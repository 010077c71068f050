#pragma once
// The program's diagnostic log: one filter in front of a console copy (standard output) and a daily file.
// Log calls only check the filter and queue the line; one background writer thread (spdlog's async thread
// pool) formats and writes both outputs. Lines: "2026-12-14T09:30:01.123456Z  INFO target: message k=v".
//
// Thread safety: `log` and the level helpers may be called from any thread, at any time (before
// installation and after the guard is gone they do nothing). `install_diagnostic_log` runs once, on the
// main thread, from the setup hook.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "diagnostics/log_filter.h"
#include "diagnostics/log_level.h"
#include "diagnostics/log_line.h"

namespace spdlog {
class async_logger;
namespace details {
class thread_pool;
}
}  // namespace spdlog

namespace pv::diagnostics {

// Program targets; every one begins with "vireoscope", which the default filter admits.
inline constexpr std::string_view target_lib = "vireoscope_lib";
inline constexpr std::string_view target_diagnostics = "vireoscope_lib::diagnostics";
inline constexpr std::string_view target_commands = "vireoscope_lib::commands";

struct LogOptions {
  LogFilter filter = LogFilter::default_filter();
  // The folder of the daily files; none: console only.
  std::optional<std::filesystem::path> log_dir;
  size_t max_files = 7;
  // Where the console copy goes (standard output in the program) and whether it is coloured.
  std::FILE* console = stdout;
  bool console_colours = true;
};

// Colours on the console unless NO_COLOR is set to a non-empty value.
bool console_colours_from_environment();

// One filter, its outputs and the writer thread. Destroying it writes out every queued line and stops the
// thread, so it is the guard that keeps the writer alive.
class LogPipeline {
public:
  // Never fails: a file that cannot be created leaves the pipeline without a file layer and reports the
  // reason in `file_error()`.
  explicit LogPipeline(LogOptions options);
  ~LogPipeline();
  LogPipeline(const LogPipeline&) = delete;
  LogPipeline& operator=(const LogPipeline&) = delete;

  void log(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields = {});
  bool admits(std::string_view target, Level level) const { return filter_.admits(target, level); }
  const LogFilter& filter() const { return filter_; }

  bool has_file_layer() const { return has_file_; }
  const std::optional<std::string>& file_error() const { return file_error_; }
  // The file being written now (empty without a file layer). Safe from any thread.
  std::filesystem::path current_file() const;
  // Waits until every line queued before the call is written and flushed, or the timeout has passed (false).
  // For the end of the process, which does not wait for the writer thread; lines logged meanwhile may wait.
  bool drain(std::chrono::milliseconds timeout);

private:
  LogFilter filter_;
  bool has_file_ = false;
  std::optional<std::string> file_error_;
  std::shared_ptr<void> file_sink_;  // DailyFileSink, kept opaque to keep spdlog out of this header
  std::shared_ptr<spdlog::details::thread_pool> pool_;
  std::shared_ptr<spdlog::async_logger> logger_;
  std::shared_ptr<void> barrier_;                         // DrainBarrier: its flush marks a drain as done
  std::shared_ptr<spdlog::async_logger> barrier_logger_;  // the barrier's own logger on the same writer
  std::mutex drain_mutex_;                                // one drain at a time
};

// The guard that the setup hook keeps in the application's managed state.
using LogWriterGuard = std::shared_ptr<LogPipeline>;

// Builds the pipeline (writing "Unable to create diagnostic log: " and the reason to standard error when the
// file cannot be created) and makes it the process-wide log; spdlog's default logger then forwards to it
// (target vireoscope_lib), so `spdlog::info(...)` lands in the same files behind the same filter. When a log
// is already installed, nothing changes and the result is empty. The log stays installed while the returned
// guard lives.
LogWriterGuard install_diagnostic_log(LogOptions options);

// The process-wide log, when one is installed and its guard still lives.
void log(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields = {});
// Whether the process-wide log would write an event of this target and level (false without a log).
bool log_admits(std::string_view target, Level level);
inline void log_info(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
  log(Level::info, target, message, fields);
}
inline void log_warn(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
  log(Level::warn, target, message, fields);
}
inline void log_error(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
  log(Level::error, target, message, fields);
}
inline void log_debug(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
  log(Level::debug, target, message, fields);
}

}  // namespace pv::diagnostics
