#pragma once
// Child processes started from argument vectors, never through a shell.
//
// A ChildProcess owns its process: the destructor kills a child that is still running and reaps it, and joins
// the reader threads. A child also ends with this process (a parent-death signal, SIGKILL), unless asked not to.
// Methods may be called from any one thread at a time; reader callbacks run on the process's own reader threads.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"

namespace pv::os {

// Ignores SIGPIPE for the whole process, so that writing to a child that has gone away fails with an error
// instead of ending the program. Safe to call more than once; spawn() calls it too.
void ignore_sigpipe();

// How a process ended.
struct ExitStatus {
  std::optional<int64_t> code;  // set when it exited
  std::optional<int> signal;    // set when a signal ended it

  [[nodiscard]] bool success() const { return code && *code == 0; }
  // "exit code: 1", "exit code: 0xc0000005" (codes with the top bit of 32 set), "signal: 9".
  [[nodiscard]] std::string to_string() const;
};

// The text of an exit code as the user reads it.
std::string exit_code_text(int64_t code);

enum class Stdio { null, inherit, pipe };

// Called with each line a child writes (without its line end); the last line may lack one.
using LineHandler = std::function<void(std::string_view line)>;

struct SpawnOptions {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH when it has no slash
  Stdio stdin_mode = Stdio::null;
  Stdio stdout_mode = Stdio::null;
  Stdio stderr_mode = Stdio::null;
  // With Stdio::pipe: a handler gets every line on a reader thread; without one, the output is collected and
  // read with stdout_text()/stderr_text() after wait().
  LineHandler on_stdout_line;
  LineHandler on_stderr_line;
  std::optional<std::filesystem::path> working_dir;
  // Variables to set (value) or remove (nullopt) on top of this process's environment.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  // Starts the child in a session of its own (setsid), so it is not tied to this process's session.
  bool new_session = false;
  // The kernel kills the child (SIGKILL) when this process ends, however it ends. Off only for a child meant
  // to outlive us (the update package).
  bool ends_with_this_process = true;
};

class ChildProcess {
public:
  static Result<ChildProcess> spawn(SpawnOptions options);

  ChildProcess(ChildProcess&&) noexcept;
  ChildProcess& operator=(ChildProcess&&) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  [[nodiscard]] int pid() const;

  // Writes all bytes to the child's standard input; fails (never raises SIGPIPE) when the child closed it.
  Status write_stdin(std::span<const std::byte> bytes);
  Status write_stdin(std::string_view text);
  // Closes standard input so the child sees end of file.
  void close_stdin();

  // Waits for the child to end, then for its output to be read to the end.
  Result<ExitStatus> wait();
  // As wait(), but gives up after the timeout and answers nullopt (the child keeps running).
  Result<std::optional<ExitStatus>> wait_for(std::chrono::milliseconds timeout);
  // Ends the child at once (SIGKILL). A child that already ended is not an error.
  Status kill();
  // Lets the child run on alone: this object no longer kills, waits for or reaps it. Answers its id.
  int detach();

  // Collected output (Stdio::pipe without a handler), complete once wait() returned.
  [[nodiscard]] const std::string& stdout_text() const;
  [[nodiscard]] const std::string& stderr_text() const;

private:
  struct State;
  explicit ChildProcess(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The result of run(): how the child ended and everything it wrote.
struct ProcessOutput {
  ExitStatus status;
  std::string stdout_text;
  std::string stderr_text;
};

// Runs a child to its end with stdout and stderr collected. With a timeout, a child still running then is
// killed and the call fails with "timed out after N ms".
Result<ProcessOutput> run(std::vector<std::string> argv,
                          std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// Whether the process (any, not only a child of ours) has ended or ends within the limit; answers as soon as it
// does.
bool process_ends_within(int pid, std::chrono::milliseconds limit);

// Looks a program up on PATH as spawn() would; nullopt when it is not there.
std::optional<std::filesystem::path> find_on_path(std::string_view program);

}  // namespace pv::os
