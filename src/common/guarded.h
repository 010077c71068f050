#pragma once
// The last-resort guards of the places where work starts (a thread's body, a command task, a job posted to the
// main thread). Work reports its failures as values; an exception that still escapes is turned into an error
// value there and logged, so it never reaches std::terminate. Threads are started through spawn_thread, which
// also turns a thread the system refuses into an error instead of an exception.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "common/error.h"

namespace pv {

// Inside a catch block: the text of the exception being handled ("unknown exception" for a non-standard one).
std::string current_exception_text();

// Runs fn; an exception that escapes it becomes the error "{what} failed: {text}", logged at error level.
Status run_guarded(std::string_view what, const std::function<Status()>& fn);

// Starts a thread running body under run_guarded (named `what` in the log). Fails with
// "Failed to start the {what} thread: {system error}" when the system refuses a thread. The thread is joined
// when the std::jthread goes.
Result<std::jthread> spawn_thread(std::string_view what, std::function<void()> body);

// The first failure among the threads of one piece of work; the later ones are only logged by their threads.
// Threads: any thread may keep and read at any time.
class FirstFailure {
public:
  void keep(const Error& error);
  void keep(const Status& status) {
    if (!status) keep(status.error());
  }
  [[nodiscard]] std::optional<Error> first() const;

private:
  mutable std::mutex mutex_;
  std::optional<Error> first_;  // guarded by mutex_
};

}  // namespace pv
