#include "common/guarded.h"

#include <spdlog/spdlog.h>

#include <exception>
#include <system_error>

namespace pv {

std::string current_exception_text() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

Status run_guarded(std::string_view what, const std::function<Status()>& fn) {
  try {
    return fn();
  } catch (...) {
    Error error(std::string(what) + " failed: " + current_exception_text());
    spdlog::error("{}", error.to_string());
    return error;
  }
}

Result<std::jthread> spawn_thread(std::string_view what, std::function<void()> body) {
  try {
    return std::jthread([name = std::string(what), body = std::move(body)] {
      (void)run_guarded(name, [&] {
        body();
        return ok();
      });
    });
  } catch (const std::system_error& e) {
    Error error("Failed to start the " + std::string(what) + " thread: " + e.what());
    spdlog::error("{}", error.to_string());
    return error;
  }
}

void FirstFailure::keep(const Error& error) {
  std::lock_guard lock(mutex_);
  if (!first_) first_ = error;
}

std::optional<Error> FirstFailure::first() const {
  std::lock_guard lock(mutex_);
  return first_;
}

}  // namespace pv
