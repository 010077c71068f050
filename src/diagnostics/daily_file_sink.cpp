#include "diagnostics/daily_file_sink.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "common/system_error_text.h"

namespace pv::diagnostics {

namespace {

constexpr std::string_view file_prefix = "pennyvale.";
constexpr std::string_view file_suffix = ".log";

// pennyvale.YYYY-MM-DD.log and nothing else, so a user's own "pennyvale.old.log" survives the pruning.
bool is_daily_log_name(const std::string& name) {
  if (name.size() != file_prefix.size() + 10 + file_suffix.size()) return false;
  if (name.compare(0, file_prefix.size(), file_prefix) != 0) return false;
  if (name.compare(name.size() - file_suffix.size(), file_suffix.size(), file_suffix) != 0) return false;
  const std::string date = name.substr(file_prefix.size(), 10);
  for (size_t i = 0; i < date.size(); ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? date[i] != '-' : (date[i] < '0' || date[i] > '9')) return false;
  }
  return true;
}

}  // namespace

std::string daily_log_file_name(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &utc);
  return std::string(file_prefix) + date + std::string(file_suffix);
}

DailyFileSink::DailyFileSink(std::filesystem::path folder, size_t max_files)
    : folder_(std::move(folder)), max_files_(std::max<size_t>(max_files, 1)) {}

DailyFileSink::~DailyFileSink() {
  if (file_) std::fclose(file_);
}

Result<std::shared_ptr<DailyFileSink>> DailyFileSink::open(std::filesystem::path folder, size_t max_files,
                                                           std::chrono::system_clock::time_point now) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return Error("creating " + folder.string() + ": " + ec.message());
  std::shared_ptr<DailyFileSink> sink(new DailyFileSink(std::move(folder), max_files));
  PV_TRY_STATUS(sink->open_day(now));
  return sink;
}

std::filesystem::path DailyFileSink::current_path() {
  std::lock_guard lock(mutex_);
  return folder_ / current_name_;
}

Status DailyFileSink::open_day(std::chrono::system_clock::time_point when) {
  const std::string name = daily_log_file_name(when);
  const std::filesystem::path path = folder_ / name;
  std::FILE* next = std::fopen(path.c_str(), "ab");
  if (next == nullptr) return Error("opening " + path.string() + ": " + system_error_message(errno));
  if (file_) std::fclose(file_);
  file_ = next;
  current_name_ = name;
  next_day_ = std::chrono::floor<std::chrono::days>(when) + std::chrono::days{1};
  prune();
  return ok();
}

void DailyFileSink::prune() {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (is_daily_log_name(name)) names.push_back(std::move(name));
  }
  if (names.size() <= max_files_) return;
  // The dates sort as text; the oldest go first. The file in use is never among them: it is the newest.
  std::sort(names.begin(), names.end());
  const size_t excess = names.size() - max_files_;
  for (size_t i = 0; i < excess; ++i) {
    if (names[i] == current_name_) continue;
    std::filesystem::remove(folder_ / names[i], ec);
  }
}

void DailyFileSink::sink_it_(const spdlog::details::log_msg& msg) {
  if (msg.time >= next_day_) {
    // A new UTC day. If its file cannot be opened, keep writing to the old one rather than lose lines.
    (void)open_day(msg.time);
  }
  if (file_ == nullptr) return;
  spdlog::memory_buf_t formatted;
  formatter_->format(msg, formatted);
  std::fwrite(formatted.data(), 1, formatted.size(), file_);
}

void DailyFileSink::flush_() {
  if (file_) std::fflush(file_);
}

}  // namespace pv::diagnostics
