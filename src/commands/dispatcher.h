#pragma once
// The command dispatcher: matches a call's name against the command table, reads its arguments by the
// table's declarations, reaches managed state, runs the command inline, through its handler or as a task on
// the runtime, and replies exactly once.
//
// Threads: invoke_handler is called on the UI thread (the shell delivers calls there). Inline and handler
// commands run on it; task commands run on the runtime's workers. A call whose large JSON body the shell left
// unread (shell::InvokeRequest::args_text) is first checked against its size limit, then read on a worker; a
// handler or inline command then comes back to the UI thread with its arguments ready. Operations are
// registered before run().

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>

#include <nlohmann/json.hpp>

#include "commands/arguments.h"
#include "commands/command_table.h"
#include "os/shell/app.h"
#include "runtime/runtime.h"

namespace pv::commands {

// What an operation answers: a value to resolve with, or an error value (a text for nearly every command).
struct Outcome {
  bool ok = true;
  Json value;
  // Already written JSON (records keep their own key order); replaces value when set.
  std::optional<std::string> text;

  static Outcome success(Json value = nullptr) { return {true, std::move(value)}; }
  static Outcome failure(std::string text) { return {false, Json(std::move(text))}; }
  static Outcome failure_value(Json value) { return {false, std::move(value)}; }
  static Outcome success_text(std::string json_text) { return {true, nullptr, std::move(json_text)}; }
  static Outcome failure_text(std::string json_text) { return {false, nullptr, std::move(json_text)}; }
  // The operation settles call.reply itself, later: long work moved to the blocking pool frees the worker.
  bool deferred = false;
  static Outcome later() {
    Outcome o;
    o.deferred = true;
    return o;
  }
  static Outcome from(const Status& status) { return status ? success() : failure_of(status.error()); }
  static Outcome failure_of(const Error& error) { return failure_value(failure_reply(error)); }
  // A failure as the page receives it: the error's text, or {code, message} when the error has a code, so
  // the page can say it in the user's language and keep the text for the log.
  static Json failure_reply(const Error& error) {
    if (error.code().empty()) return Json(error.to_string());
    return Json{{"code", error.code()}, {"message", error.to_string()}};
  }
};

// Everything an operation may use: the application, the calling window, the call itself and its arguments.
struct CommandContext {
  shell::App& app;
  const CommandSpec& spec;
  const shell::InvokeRequest& call;  // the raw body and headers live here
  const Arguments& args;
  [[nodiscard]] const std::string& window_label() const { return call.window_label; }
};

using Operation = std::function<Outcome(CommandContext&)>;

// The managed types that commands reach by their declaration keys.
struct StateTypes {
  std::type_index recorder = typeid(void);
  std::type_index updater = typeid(void);
  std::type_index export_jobs = typeid(void);
};

// Gets the name and whole milliseconds of each synchronous dispatch that took 50 ms or more.
using SlowDispatchLogger = std::function<void(std::string_view command, uint64_t elapsed_ms)>;
inline constexpr uint64_t slow_dispatch_ms = 50;
// The default logger: an info line "[PERF] Slow synchronous command dispatch" on the default spdlog logger.
void log_slow_dispatch(std::string_view command, uint64_t elapsed_ms);

// "{command} is not available in this build": the reply of a command whose subsystem is not built in yet.
std::string not_available_text(std::string_view command);

class Dispatcher {
public:
  Dispatcher(shell::App& app, runtime::Runtime& runtime, StateTypes types);

  void set_operation(std::string_view command, Operation operation);
  void set_record_reader(std::string_view record_name, RecordReader reader);
  void set_slow_dispatch_logger(SlowDispatchLogger logger) { slow_logger_ = std::move(logger); }
  [[nodiscard]] bool has_operation(std::string_view command) const;

  // The shell's command handler: times the dispatch and logs a slow one. False: the name is no command.
  bool timed_invoke_dispatch(shell::InvokeRequest&& call);
  bool invoke_handler(shell::InvokeRequest&& call);

  // Installs timed_invoke_dispatch as the app's command handler.
  void install();

private:
  void run_command(const CommandSpec& spec, const shell::InvokeRequest& call);
  // The call's arguments by the table's declarations; nothing when the call has been rejected.
  std::optional<Arguments> read_arguments(const CommandSpec& spec, const shell::InvokeRequest& call);
  void run_operation(const CommandSpec& spec, const shell::InvokeRequest& call, const Arguments& args);

  shell::App& app_;
  runtime::Runtime& runtime_;
  StateTypes types_;
  std::map<std::string, Operation, std::less<>> operations_;
  std::map<std::string, RecordReader, std::less<>> readers_;
  SlowDispatchLogger slow_logger_ = log_slow_dispatch;
};

}  // namespace pv::commands
