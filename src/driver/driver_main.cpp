// pennyvale-driver: the application with its real shell and windows, driven by JSON lines on standard input
// instead of clicks (driver_protocol.h has the forms). For tests and scripted runs; it needs an X display.
//
// Threads: the main thread runs the application; one reader thread reads standard input and hands each call
// to the main thread (synchronous commands run there, as in the program); replies and events are written by
// whichever thread settles or emits them, one whole line at a time.
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "client_events/program_usage.h"
#include "common/guarded.h"
#include "driver/driver_protocol.h"
#include "lib/application.h"
#include "lib/config.h"
#include "runtime/runtime.h"

namespace pv::driver {
namespace {

// The protocol owns standard output: it gets a descriptor of its own, and the process's stdout is pointed at
// stderr, so a log line or a library's chatter can never break the stream of JSON lines.
class Output {
public:
  Output() {
    int fd = dup(STDOUT_FILENO);
    stream_ = fdopen(fd, "w");
    dup2(STDERR_FILENO, STDOUT_FILENO);
  }
  void line(const std::string& text) {
    std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), stream_);
    std::fputc('\n', stream_);
    std::fflush(stream_);
  }

private:
  std::mutex mutex_;
  FILE* stream_ = nullptr;
};

// What has been emitted, for the waits: per name, how often and the latest payload.
class EventLog {
public:
  void record(const std::string& name, const std::string& payload) {
    std::lock_guard lock(mutex_);
    auto& entry = events_[name];
    ++entry.count;
    entry.payload = payload;
    changed_.notify_all();
  }

  // Waits until the event was emitted since the previous wait for it; the payload, or nullopt on time-out.
  std::optional<std::string> wait(const std::string& name, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    auto seen = [&] { return events_[name].count > consumed_[name]; };
    if (!changed_.wait_for(lock, timeout, seen)) return std::nullopt;
    consumed_[name] = events_[name].count;
    return events_[name].payload;
  }

private:
  struct Entry {
    uint64_t count = 0;
    std::string payload;
  };
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Entry> events_;
  std::map<std::string, uint64_t> consumed_;
};

class PendingReplies {
public:
  void add() {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  void done() {
    std::lock_guard lock(mutex_);
    if (--count_ == 0) idle_.notify_all();
  }
  void wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return count_ == 0; });
  }

private:
  std::mutex mutex_;
  std::condition_variable idle_;
  int count_ = 0;
};

void read_input(shell::App& app, Output& out, EventLog& events, PendingReplies& pending) {
  uint64_t invokes = 0;
  std::string text;
  while (std::getline(std::cin, text)) {
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto parsed = parse_line(text);
    if (!parsed) {
      out.line(error_line(parsed.error().to_string()));
      continue;
    }
    if (auto* wait = std::get_if<WaitLine>(&*parsed)) {
      auto payload = events.wait(wait->event, std::chrono::milliseconds(wait->timeout_ms));
      out.line(payload ? waited_line(wait->event, *payload) : timeout_line(wait->event));
      continue;
    }
    auto& invoke = std::get<InvokeLine>(*parsed);
    ++invokes;
    Json id = invoke.id.is_null() ? Json(invokes) : invoke.id;
    shell::InvokeRequest call;
    call.command = invoke.command;
    call.args = std::move(invoke.args);
    call.body = std::move(invoke.body);
    call.headers = std::move(invoke.headers);
    call.window_label = invoke.window;
    pending.add();
    call.reply = shell::Responder([&out, &pending, id](bool ok, std::string value) {
      out.line(reply_line(id, ok, value));
      pending.done();
    });
    auto shared = std::make_shared<shell::InvokeRequest>(std::move(call));
    if (!app.post([&app, shared] { app.dispatch(std::move(*shared)); })) {
      shared->reply.reject(Json("the application has ended"));
    }
  }
  // End of input: let running tasks answer, then end the application.
  pending.wait_idle();
  runtime::Runtime::global().wait_idle();
  app.exit(0);
}

// Tests need not wait minutes for the usage reporter: "<receive ms>,<gap ms>" shortens its waits.
void apply_usage_timing() {
  const char* setting = std::getenv("PENNYVALE_USAGE_TIMING_MS");
  if (setting == nullptr) return;
  if (auto timing = client_events::parse_usage_timing(setting)) {
    client_events::set_usage_timing(*timing);
  } else {
    std::fprintf(stderr, "pennyvale-driver: PENNYVALE_USAGE_TIMING_MS must be \"<receive ms>,<gap ms>\"\n");
  }
}

int run_driver() {
  Output out;
  apply_usage_timing();
  shell::App app;
  commands::Dispatcher dispatcher(app, runtime::Runtime::global(), app::state_types());
  app::assemble(app, dispatcher);
  EventLog events;
  PendingReplies pending;
  app.set_event_tap([&](const std::string& name, const std::string& payload) {
    out.line(event_line(name, payload));
    events.record(name, payload);
  });
  std::jthread reader;
  app.set_setup([&](shell::App& a) -> Status {
    PV_TRY_STATUS(app::setup(a));
    // A refused thread fails the setup with its reason.
    PV_TRY(reader, spawn_thread("driver input", [&] { read_input(a, out, events, pending); }));
    return ok();
  });
  shell::Context context = app::build_context(app::generated_context);
  // A driven run keeps nothing of the webviews on disk and outlives its windows until input ends.
  context.config.ephemeral = true;
  context.config.exit_when_last_window_closes = false;
  context.config.mock_capture_devices = true;
  Status status = app.run(std::move(context));
  if (!status) {
    std::fprintf(stderr, "pennyvale-driver: %s\n", status.error().to_string().c_str());
    std::fflush(stderr);
    _exit(1);
  }
  std::fflush(stdout);
  // _exit skips the log's writer thread: what is still queued is written now, as the program's own end does.
  app::drain_diagnostic_log(app);
  // The reader may still sit in a read of standard input (exit_app ended the run): leave without joining.
  _exit(app.exit_code());
}

}  // namespace
}  // namespace pv::driver

int main() { return pv::driver::run_driver(); }
