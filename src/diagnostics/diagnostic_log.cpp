#include "diagnostics/diagnostic_log.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "diagnostics/daily_file_sink.h"

namespace pv::diagnostics {

namespace {

// Lines waiting for the writer thread. At about 200 bytes a line this is under 2 MiB; when a burst fills it
// the oldest waiting lines are dropped, because a log call must never stall the thread that makes it.
constexpr size_t writer_queue_lines = 8192;

Level to_level(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::err:
    case spdlog::level::critical:
      return Level::error;
    case spdlog::level::warn:
      return Level::warn;
    case spdlog::level::debug:
      return Level::debug;
    case spdlog::level::trace:
      return Level::trace;
    default:
      return Level::info;
  }
}

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::error:
      return spdlog::level::err;
    case Level::warn:
      return spdlog::level::warn;
    case Level::info:
      return spdlog::level::info;
    case Level::debug:
      return spdlog::level::debug;
    case Level::trace:
      return spdlog::level::trace;
  }
  return spdlog::level::info;
}

// The level as five right-aligned letters: " INFO", " WARN", "ERROR".
class LevelFlag final : public spdlog::custom_flag_formatter {
public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    const std::string_view name = level_name(to_level(msg.level));
    for (size_t i = name.size(); i < 5; ++i) dest.push_back(' ');
    dest.append(name.data(), name.data() + name.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelFlag>(); }
};

std::unique_ptr<spdlog::formatter> line_formatter() {
  auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc, "\n");
  formatter->add_flag<LevelFlag>('*').set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %^%*%$ %v");
  return formatter;
}

std::mutex install_mutex;
std::atomic<std::weak_ptr<LogPipeline>> installed;

// Code that logs through spdlog's own calls (spdlog::info and friends) reaches the program's log as events of
// the target vireoscope_lib, behind the same filter. No state, so no lock: the pipeline is thread-safe.
class ForwardSink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    if (auto pipeline = installed.load().lock()) {
      pipeline->log(to_level(msg.level), target_lib, std::string_view(msg.payload.data(), msg.payload.size()));
    }
  }
  void flush_() override {}
};

// The most verbose spdlog level the filter admits for the target, so spdlog skips formatting the rest.
spdlog::level::level_enum spdlog_threshold(const LogFilter& filter, std::string_view target) {
  for (Level level : {Level::trace, Level::debug, Level::info, Level::warn, Level::error}) {
    if (filter.admits(target, level)) return to_spdlog(level);
  }
  return spdlog::level::off;
}
bool ever_installed = false;

// A sink that writes nothing; its own logger shares the writer thread, which handles its one queue in order,
// so when a flush asked of that logger arrives here every line queued before it is written and flushed.
class DrainBarrier final : public spdlog::sinks::base_sink<std::mutex> {
public:
  void arm() {
    std::lock_guard lock(state_mutex_);
    armed_ = true;
  }
  bool wait_until_flushed(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_mutex_);
    const bool done = flushed_.wait_for(lock, timeout, [this] { return !armed_; });
    armed_ = false;
    return done;
  }

protected:
  void sink_it_(const spdlog::details::log_msg&) override {}
  void flush_() override {
    std::lock_guard lock(state_mutex_);
    armed_ = false;
    flushed_.notify_all();
  }

private:
  std::mutex state_mutex_;
  std::condition_variable flushed_;
  bool armed_ = false;
};

}  // namespace

bool console_colours_from_environment() {
  const char* value = std::getenv("NO_COLOR");
  return value == nullptr || value[0] == '\0';
}

LogPipeline::LogPipeline(LogOptions options) : filter_(std::move(options.filter)) {
  std::vector<spdlog::sink_ptr> sinks;
  auto console = std::make_shared<spdlog::sinks::ansicolor_sink<spdlog::details::console_mutex>>(
      options.console, options.console_colours ? spdlog::color_mode::always : spdlog::color_mode::never);
  console->set_formatter(line_formatter());
  sinks.push_back(console);

  if (options.log_dir) {
    auto file = DailyFileSink::open(*options.log_dir, options.max_files, std::chrono::system_clock::now());
    if (file) {
      (*file)->set_formatter(line_formatter());
      sinks.push_back(*file);
      file_sink_ = *file;
      has_file_ = true;
    } else {
      file_error_ = file.error().to_string();
    }
  }

  pool_ = std::make_shared<spdlog::details::thread_pool>(writer_queue_lines, 1);
  logger_ = std::make_shared<spdlog::async_logger>("pennyvale", sinks.begin(), sinks.end(), pool_,
                                                   spdlog::async_overflow_policy::overrun_oldest);
  logger_->set_level(spdlog::level::trace);  // the filter above decides; spdlog passes everything through
  // Each line reaches the file as the writer thread writes it, so a crash loses at most what is still queued.
  logger_->flush_on(spdlog::level::trace);

  auto barrier = std::make_shared<DrainBarrier>();
  barrier_ = barrier;
  barrier_logger_ =
      std::make_shared<spdlog::async_logger>("pennyvale-drain", barrier, pool_, spdlog::async_overflow_policy::block);
}

LogPipeline::~LogPipeline() {
  // The logger goes first, then the pool: its destructor lets the writer thread finish every queued line.
  logger_.reset();
  barrier_logger_.reset();
  pool_.reset();
}

std::filesystem::path LogPipeline::current_file() const {
  if (!has_file_) return {};
  return std::static_pointer_cast<DailyFileSink>(file_sink_)->current_path();
}

bool LogPipeline::drain(std::chrono::milliseconds timeout) {
  std::lock_guard drain_lock(drain_mutex_);
  auto barrier = std::static_pointer_cast<DrainBarrier>(barrier_);
  barrier->arm();
  barrier_logger_->flush();  // each line of the program's logger is flushed as it is written
  return barrier->wait_until_flushed(timeout);
}

void LogPipeline::log(Level level, std::string_view target, std::string_view message,
                      std::initializer_list<Field> fields) {
  if (!filter_.admits(target, level)) return;
  const std::string text = render_event(target, message, fields);
  logger_->log(to_spdlog(level), spdlog::string_view_t(text.data(), text.size()));
}

LogWriterGuard install_diagnostic_log(LogOptions options) {
  std::lock_guard lock(install_mutex);
  if (ever_installed) return nullptr;
  auto pipeline = std::make_shared<LogPipeline>(std::move(options));
  if (pipeline->file_error()) {
    std::fprintf(stderr, "Unable to create diagnostic log: %s\n", pipeline->file_error()->c_str());
  }
  installed.store(pipeline);
  ever_installed = true;
  auto bridge = std::make_shared<spdlog::logger>("", std::make_shared<ForwardSink>());
  bridge->set_level(spdlog_threshold(pipeline->filter(), target_lib));
  spdlog::set_default_logger(std::move(bridge));
  return pipeline;
}

void log(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields) {
  if (auto pipeline = installed.load().lock()) pipeline->log(level, target, message, fields);
}

bool log_admits(std::string_view target, Level level) {
  auto pipeline = installed.load().lock();
  return pipeline && pipeline->admits(target, level);
}

}  // namespace pv::diagnostics
