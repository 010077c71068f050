#pragma once
// The program's 77 commands: each name, how it is handled, and the arguments it declares in their order.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace pv::commands {

enum class Kind {
  inline_call,  // answered inside the dispatcher, on the UI thread
  handler,      // answered by the command's own handler, on the UI thread
  task,         // handed to the asynchronous runtime with its arguments unread
};

enum class ArgType {
  app,             // the application handle (never fails)
  window,          // the calling window (never fails)
  recorder_state,  // managed RecorderState
  updater_state,   // managed UpdaterService
  export_jobs,     // managed ExportJobs
  raw_request,     // the call's body bytes and headers (never fails)
  string,
  boolean,
  number,       // any JSON number, read as f64
  any,          // any JSON value, null included, kept as it is
  record,       // a record read by its reader (record_name)
  record_list,  // a JSON array of records (record_name)
};

struct ArgSpec {
  std::string_view key;  // the camelCase key of a keyed value; the declaration key otherwise
  ArgType type;
  std::string_view record_name = {};
  bool optional = false;  // missing or null means absent
};

struct CommandSpec {
  std::string_view name;
  Kind kind;
  std::span<const ArgSpec> args;
  // The updater commands fail with an error object instead of a text.
  bool fails_with_object = false;
};

// Every command, sorted by name.
std::span<const CommandSpec> all_commands();

// The command with exactly this name, or nullptr. Names outside 6..32 bytes are never looked at further.
const CommandSpec* find_command(std::string_view name);

inline constexpr std::size_t shortest_command_name = 6;  // js_log
inline constexpr std::size_t longest_command_name = 32;  // enter_multiscreen_selection_mode

}  // namespace pv::commands
