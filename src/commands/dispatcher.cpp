#include "commands/dispatcher.h"

#include <spdlog/spdlog.h>

#include "common/guarded.h"

namespace pv::commands {

void log_slow_dispatch(std::string_view command, uint64_t elapsed_ms) {
  spdlog::info("[PERF] Slow synchronous command dispatch command=\"{}\" elapsed_ms={}", command, elapsed_ms);
}

std::string not_available_text(std::string_view command) {
  return std::string(command) + " is not available in this build";
}

Dispatcher::Dispatcher(shell::App& app, runtime::Runtime& runtime, StateTypes types)
    : app_(app), runtime_(runtime), types_(types) {}

void Dispatcher::set_operation(std::string_view command, Operation operation) {
  operations_[std::string(command)] = std::move(operation);
}
void Dispatcher::set_record_reader(std::string_view record_name, RecordReader reader) {
  readers_[std::string(record_name)] = std::move(reader);
}
bool Dispatcher::has_operation(std::string_view command) const { return operations_.count(command) > 0; }

void Dispatcher::install() {
  app_.set_invoke_handler([this](shell::InvokeRequest&& call) { return timed_invoke_dispatch(std::move(call)); });
}

bool Dispatcher::timed_invoke_dispatch(shell::InvokeRequest&& call) {
  std::string name = call.command;
  auto start = std::chrono::steady_clock::now();
  bool handled = invoke_handler(std::move(call));
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  auto ms = static_cast<uint64_t>(elapsed.count());
  if (ms >= slow_dispatch_ms && slow_logger_) slow_logger_(name, ms);
  return handled;
}

bool Dispatcher::invoke_handler(shell::InvokeRequest&& call) {
  const CommandSpec* spec = find_command(call.command);
  if (!spec) return false;
  if (call.args_text) {
    if (Status size = check_arguments_size(spec->name, call.args_text->size()); !size) {
      call.reply.reject(Json(size.error().to_string()));
      return true;
    }
    // A large body is read and checked on a worker; a command that belongs on the UI thread goes back there
    // with its arguments ready.
    auto owned = std::make_shared<shell::InvokeRequest>(std::move(call));
    runtime_.spawn([this, spec, owned] {
      if (!shell::read_pending_args(*owned)) return (void)owned->reply.reject(Json(shell::invalid_json_args_text));
      if (spec->kind == Kind::task) return run_command(*spec, *owned);
      auto args = read_arguments(*spec, *owned);
      if (!args) return;
      auto ready = std::make_shared<Arguments>(std::move(*args));
      Status posted = app_.post([this, spec, owned, ready] { run_operation(*spec, *owned, *ready); });
      if (!posted) owned->reply.reject(Json(posted.error().to_string()));
    });
    return true;
  }
  if (spec->kind == Kind::task) {
    // The task reads the arguments itself when it first runs.
    auto owned = std::make_shared<shell::InvokeRequest>(std::move(call));
    runtime_.spawn([this, spec, owned] { run_command(*spec, *owned); });
  } else {
    run_command(*spec, call);
  }
  return true;
}

void Dispatcher::run_command(const CommandSpec& spec, const shell::InvokeRequest& call) {
  auto args = read_arguments(spec, call);
  if (args) run_operation(spec, call, *args);
}

std::optional<Arguments> Dispatcher::read_arguments(const CommandSpec& spec, const shell::InvokeRequest& call) {
  Arguments args;
  auto state_missing = [&](std::string_view key) {
    call.reply.reject(Json("state not managed for field `" + std::string(key) + "` on command `" +
                           std::string(spec.name) + "`. You must call `.manage()` before using this command"));
  };
  for (const ArgSpec& arg : spec.args) {
    switch (arg.type) {
      case ArgType::app:
      case ArgType::window:
      case ArgType::raw_request:
        continue;
      case ArgType::recorder_state:
      case ArgType::updater_state:
      case ArgType::export_jobs: {
        std::type_index type = arg.type == ArgType::recorder_state  ? types_.recorder
                               : arg.type == ArgType::updater_state ? types_.updater
                                                                    : types_.export_jobs;
        bool managed = false;
        for (auto t : app_.managed_types()) managed = managed || t == type;
        if (!managed) {
          state_missing(arg.key);
          return std::nullopt;
        }
        continue;
      }
      default:
        break;
    }
    const RecordReader* reader = nullptr;
    if (!arg.record_name.empty()) {
      auto it = readers_.find(arg.record_name);
      if (it != readers_.end()) reader = &it->second;
    }
    auto value = read_keyed_value(call, arg, reader);
    if (!value) {
      call.reply.reject(Json(value.error().to_string()));
      return std::nullopt;
    }
    if (*value) args.set(arg.key, std::move(**value));
  }
  return args;
}

void Dispatcher::run_operation(const CommandSpec& spec, const shell::InvokeRequest& call, const Arguments& args) {
  auto it = operations_.find(spec.name);
  Outcome outcome;
  if (it == operations_.end()) {
    std::string text = not_available_text(spec.name);
    outcome = spec.fails_with_object
                  ? Outcome::failure_value(Json{{"code", "check_failed"}, {"message", text}, {"phase", "checking"}})
                  : Outcome::failure(text);
  } else {
    CommandContext context{app_, spec, call, args};
    // The last resort for a command that throws: its caller gets the text as a rejected reply.
    Status guarded = run_guarded("Command " + std::string(spec.name), [&] {
      outcome = it->second(context);
      return ok();
    });
    if (!guarded) outcome = Outcome::failure(guarded.error().to_string());
  }
  if (outcome.deferred) return;
  if (outcome.text) {
    if (outcome.ok) {
      call.reply.resolve_text(std::move(*outcome.text));
    } else {
      call.reply.reject_text(std::move(*outcome.text));
    }
  } else if (outcome.ok) {
    call.reply.resolve(outcome.value);
  } else {
    call.reply.reject(outcome.value);
  }
}

}  // namespace pv::commands
