#pragma once
// For tests: one command through the real dispatcher, waited for until it settles.
//
// Threads: call from the test's thread; a task command runs on the runtime and is waited for with wait_idle().
#include <memory>
#include <mutex>
#include <string>

#include "commands/dispatcher.h"
#include "os/shell/invoke.h"
#include "runtime/runtime.h"

namespace pv::commands::testing {

// "ok <json>" or "err <json>" as the reply settled, or "unsettled". The request may carry a raw body.
inline std::string invoke_request_and_wait(Dispatcher& dispatcher, runtime::Runtime& runtime,
                                           shell::InvokeRequest request) {
  auto mutex = std::make_shared<std::mutex>();
  auto result = std::make_shared<std::string>("unsettled");
  request.reply = shell::Responder([mutex, result](bool ok, std::string text) {
    std::lock_guard lock(*mutex);
    *result = (ok ? "ok " : "err ") + text;
  });
  dispatcher.timed_invoke_dispatch(std::move(request));
  runtime.wait_idle();
  std::lock_guard lock(*mutex);
  return *result;
}

inline std::string invoke_and_wait(Dispatcher& dispatcher, runtime::Runtime& runtime, const std::string& name,
                                   shell::Json args, const std::string& window_label = "main") {
  shell::InvokeRequest request;
  request.command = name;
  request.args = std::move(args);
  request.window_label = window_label;
  return invoke_request_and_wait(dispatcher, runtime, std::move(request));
}

}  // namespace pv::commands::testing
