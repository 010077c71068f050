#include "os/process/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/system_error_text.h"

extern char** environ;

namespace pv::os {
namespace {

void close_fd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

// Builds the child's environment: ours with the overrides applied.
std::vector<std::string> child_environment(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& overrides) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    auto eq = entry.find('=');
    std::string_view name = entry.substr(0, eq);
    bool overridden = false;
    for (const auto& [key, value] : overrides) {
      if (key == name) overridden = true;
    }
    if (!overridden) env.emplace_back(entry);
  }
  for (const auto& [key, value] : overrides) {
    if (value) env.push_back(key + "=" + *value);
  }
  return env;
}

// Reads a pipe to its end, either line by line into a handler or whole into a buffer.
void drain(int fd, const LineHandler& handler, std::string* collected) {
  std::string pending;
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (!handler) {
      collected->append(buffer, static_cast<size_t>(n));
      continue;
    }
    pending.append(buffer, static_cast<size_t>(n));
    size_t start = 0;
    for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      std::string_view line(pending.data() + start, nl - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      handler(line);
    }
    pending.erase(0, start);
  }
  if (handler && !pending.empty()) handler(pending);
  ::close(fd);
}

ExitStatus decode_wait_status(int status) {
  ExitStatus out;
  if (WIFEXITED(status)) out.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) out.signal = WTERMSIG(status);
  return out;
}

// Everything the child needs between fork and exec, prepared beforehand: the child may only make
// async-signal-safe calls (other threads may have held the allocator's locks at the fork).
struct ChildStdio {
  Stdio mode = Stdio::null;
  int pipe_end = -1;
  int open_flags = 0;
};
struct ChildSetup {
  const char* program = nullptr;
  std::vector<char*> argv;
  std::vector<char*> envp;
  const char* working_dir = nullptr;
  ChildStdio stdio[3];
  bool new_session = false;
  bool ends_with_this_process = true;
  int exec_error_fd = -1;
};

[[noreturn]] void fail_in_child(int fd) {
  int err = errno;
  ssize_t ignored = ::write(fd, &err, sizeof err);
  (void)ignored;
  ::_exit(127);
}

// Runs in the child: async-signal-safe calls only, then exec.
[[noreturn]] void become_child(const ChildSetup& setup, pid_t parent) {
  if (setup.ends_with_this_process) {
    // The kernel kills the child when the thread that forked it ends; if the parent is already gone, the
    // request came too late, so the child ends here.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail_in_child(setup.exec_error_fd);
    if (::getppid() != parent) ::_exit(127);
  }
  if (setup.new_session) {
    if (::setsid() < 0) fail_in_child(setup.exec_error_fd);
  } else if (setup.stdio[0].mode != Stdio::inherit && ::setpgid(0, 0) != 0) {
    // A process group of its own: a Ctrl-C or hang-up at our terminal reaches only us, and our own end
    // (the stop it triggers, or the parent-death signal) ends the child. One that reads our terminal stays in
    // our group, where it may read.
    fail_in_child(setup.exec_error_fd);
  }
  for (int target = 0; target < 3; ++target) {
    const ChildStdio& io = setup.stdio[target];
    int fd = io.pipe_end;
    if (io.mode == Stdio::null) fd = ::open("/dev/null", io.open_flags | O_CLOEXEC);
    if (io.mode == Stdio::inherit) continue;
    if (fd < 0 || ::dup2(fd, target) < 0) fail_in_child(setup.exec_error_fd);
  }
  if (setup.working_dir && ::chdir(setup.working_dir) != 0) fail_in_child(setup.exec_error_fd);
  // Default signal handling and no blocked signals, whatever this process set.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(setup.program, setup.argv.data(), setup.envp.data());
  fail_in_child(setup.exec_error_fd);
}

// Every child is forked by this one thread, which lives as long as the process: the kernel's parent-death
// signal follows the thread that forked, and a pool or task thread ending must not take its children along.
class SpawnerThread {
public:
  static SpawnerThread& instance() {
    static auto* spawner = new SpawnerThread();  // never destroyed: it must outlive every other thread
    return *spawner;
  }

  Result<pid_t> fork_child(const ChildSetup& setup) {
    Request request{&setup};
    {
      std::lock_guard lock(mutex_);
      if (!started_) return Error("cannot start a process: the spawner thread is missing");
      queue_.push_back(&request);
    }
    wake_.notify_all();
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return request.done; });
    if (request.pid < 0) return Error(std::string("cannot start a process: ") + system_error_message(request.error));
    return request.pid;
  }

private:
  struct Request {
    const ChildSetup* setup;
    bool done = false;
    pid_t pid = -1;
    int error = 0;
  };

  SpawnerThread() {
    try {
      std::thread([this] { serve(); }).detach();
      started_ = true;
    } catch (const std::system_error&) {
      started_ = false;
    }
  }

  void serve() {
    const pid_t self = ::getpid();
    for (;;) {
      Request* request = nullptr;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return !queue_.empty(); });
        request = queue_.front();
        queue_.pop_front();
      }
      pid_t pid = ::fork();
      if (pid == 0) become_child(*request->setup, self);
      int error = errno;
      {
        std::lock_guard lock(mutex_);
        request->pid = pid;
        request->error = error;
        request->done = true;
      }
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<Request*> queue_;
  bool started_ = false;
};

Result<pid_t> fork_on_spawner_thread(const ChildSetup& setup) { return SpawnerThread::instance().fork_child(setup); }

}  // namespace

void ignore_sigpipe() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

std::string exit_code_text(int64_t code) {
  uint32_t bits = static_cast<uint32_t>(code);
  if (code >= INT32_MIN && code <= UINT32_MAX && (bits & 0x80000000u)) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%#x", bits);
    return std::string("exit code: ") + hex;
  }
  return "exit code: " + std::to_string(code);
}

std::string ExitStatus::to_string() const {
  if (signal) return "signal: " + std::to_string(*signal);
  if (code) return exit_code_text(*code);
  return "unknown exit status";
}

struct ChildProcess::State {
  pid_t pid = -1;
  int stdin_fd = -1;
  std::optional<ExitStatus> exit;
  std::thread stdout_reader;
  std::thread stderr_reader;
  std::string stdout_text;
  std::string stderr_text;

  void join_readers() {
    if (stdout_reader.joinable()) stdout_reader.join();
    if (stderr_reader.joinable()) stderr_reader.join();
  }

  // Reaps the child without blocking; true once it has ended.
  bool try_reap(bool block) {
    if (exit) return true;
    int status = 0;
    for (;;) {
      pid_t r = ::waitpid(pid, &status, block ? 0 : WNOHANG);
      if (r < 0 && errno == EINTR) continue;
      if (r == pid) {
        exit = decode_wait_status(status);
        return true;
      }
      if (r < 0) {  // no such child any more: someone else reaped it
        exit = ExitStatus{};
        return true;
      }
      return false;
    }
  }

  ~State() {
    close_fd(stdin_fd);
    if (pid > 0 && !exit) {
      ::kill(pid, SIGKILL);
      try_reap(true);
    }
    join_readers();
  }
};

ChildProcess::ChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;
ChildProcess::~ChildProcess() = default;

int ChildProcess::pid() const { return state_->pid; }

int ChildProcess::detach() {
  state_->exit = ExitStatus{};  // counts as settled: the destructor leaves the child alone
  return state_->pid;
}

Result<ChildProcess> ChildProcess::spawn(SpawnOptions options) {
  ignore_sigpipe();
  if (options.argv.empty()) return Error("cannot start a process without a program name");
  std::string program = options.argv[0];
  if (program.find('/') == std::string::npos) {
    auto found = find_on_path(program);
    if (!found) return Error("cannot start " + options.argv[0] + ": " + system_error_message(ENOENT));
    program = found->string();
  }

  int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1}, exec_pipe[2] = {-1, -1};
  auto close_all = [&] {
    for (int* p : {in_pipe, out_pipe, err_pipe, exec_pipe}) {
      close_fd(p[0]);
      close_fd(p[1]);
    }
  };
  auto make_pipe = [](int fds[2]) { return ::pipe2(fds, O_CLOEXEC) == 0; };
  if ((options.stdin_mode == Stdio::pipe && !make_pipe(in_pipe)) ||
      (options.stdout_mode == Stdio::pipe && !make_pipe(out_pipe)) ||
      (options.stderr_mode == Stdio::pipe && !make_pipe(err_pipe)) || !make_pipe(exec_pipe)) {
    int err = errno;
    close_all();
    return Error("cannot create a pipe: " + system_error_message(err));
  }

  ChildSetup setup;
  setup.program = program.c_str();
  for (auto& a : options.argv) setup.argv.push_back(a.data());
  setup.argv.push_back(nullptr);
  std::vector<std::string> env_strings = child_environment(options.environment);
  for (auto& e : env_strings) setup.envp.push_back(e.data());
  setup.envp.push_back(nullptr);
  std::string cwd;
  if (options.working_dir) {
    cwd = options.working_dir->string();
    setup.working_dir = cwd.c_str();
  }
  setup.stdio[0] = {options.stdin_mode, in_pipe[0], O_RDONLY};
  setup.stdio[1] = {options.stdout_mode, out_pipe[1], O_WRONLY};
  setup.stdio[2] = {options.stderr_mode, err_pipe[1], O_WRONLY};
  setup.new_session = options.new_session;
  setup.ends_with_this_process = options.ends_with_this_process;
  setup.exec_error_fd = exec_pipe[1];

  PV_TRY(pid_t pid, fork_on_spawner_thread(setup));
  close_fd(exec_pipe[1]);
  // The pipe closes on a successful exec; a failed one sends its errno first.
  int exec_errno = 0;
  ssize_t got = 0;
  do {
    got = ::read(exec_pipe[0], &exec_errno, sizeof exec_errno);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof exec_errno)) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    close_all();
    return Error("cannot start " + options.argv[0] + ": " + system_error_message(exec_errno));
  }

  auto state = std::make_unique<State>();
  state->pid = pid;
  close_fd(exec_pipe[0]);
  close_fd(in_pipe[0]);
  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  state->stdin_fd = in_pipe[1];
  if (out_pipe[0] >= 0) {
    state->stdout_reader = std::thread(drain, out_pipe[0], std::move(options.on_stdout_line), &state->stdout_text);
  }
  if (err_pipe[0] >= 0) {
    state->stderr_reader = std::thread(drain, err_pipe[0], std::move(options.on_stderr_line), &state->stderr_text);
  }
  return ChildProcess(std::move(state));
}

Status ChildProcess::write_stdin(std::span<const std::byte> bytes) {
  if (state_->stdin_fd < 0) return Error("standard input of the child is closed");
  const auto* data = reinterpret_cast<const char*>(bytes.data());
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(state_->stdin_fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error("cannot write to the child: " + system_error_message(errno));
    data += n;
    left -= static_cast<size_t>(n);
  }
  return ok();
}

Status ChildProcess::write_stdin(std::string_view text) {
  return write_stdin(std::as_bytes(std::span(text.data(), text.size())));
}

void ChildProcess::close_stdin() { close_fd(state_->stdin_fd); }

Result<ExitStatus> ChildProcess::wait() {
  close_stdin();
  state_->try_reap(true);
  state_->join_readers();
  return *state_->exit;
}

Result<std::optional<ExitStatus>> ChildProcess::wait_for(std::chrono::milliseconds timeout) {
  if (state_->try_reap(false)) {
    state_->join_readers();
    return std::optional<ExitStatus>(*state_->exit);
  }
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, state_->pid, 0));
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(left.count()));
    } else {
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(5)));
    }
    if (state_->try_reap(false)) break;
  }
  if (pidfd >= 0) ::close(pidfd);
  if (!state_->try_reap(false)) return std::optional<ExitStatus>();
  state_->join_readers();
  return std::optional<ExitStatus>(*state_->exit);
}

Status ChildProcess::kill() {
  if (state_->exit) return ok();
  if (::kill(state_->pid, SIGKILL) != 0 && errno != ESRCH) {
    return Error("cannot end process " + std::to_string(state_->pid) + ": " + system_error_message(errno));
  }
  return ok();
}

const std::string& ChildProcess::stdout_text() const { return state_->stdout_text; }
const std::string& ChildProcess::stderr_text() const { return state_->stderr_text; }

Result<ProcessOutput> run(std::vector<std::string> argv, std::optional<std::chrono::milliseconds> timeout) {
  SpawnOptions options;
  options.argv = std::move(argv);
  options.stdout_mode = Stdio::pipe;
  options.stderr_mode = Stdio::pipe;
  PV_TRY(ChildProcess child, ChildProcess::spawn(std::move(options)));
  ExitStatus status;
  if (timeout) {
    PV_TRY(std::optional<ExitStatus> ended, child.wait_for(*timeout));
    if (!ended) {
      (void)child.kill();
      (void)child.wait();
      return Error("timed out after " + std::to_string(timeout->count()) + " ms");
    }
    status = *ended;
  } else {
    PV_TRY(status, child.wait());
  }
  return ProcessOutput{status, child.stdout_text(), child.stderr_text()};
}

bool process_ends_within(int pid, std::chrono::milliseconds limit) {
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return errno == ESRCH;
  pollfd p{pidfd, POLLIN, 0};
  int ready = 0;
  do {
    ready = ::poll(&p, 1, static_cast<int>(limit.count()));
  } while (ready < 0 && errno == EINTR);
  ::close(pidfd);
  return ready == 1;
}

std::optional<std::filesystem::path> find_on_path(std::string_view program) {
  if (program.find('/') != std::string_view::npos) {
    std::filesystem::path p(program);
    if (::access(p.c_str(), X_OK) == 0) return p;
    return std::nullopt;
  }
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!dirs.empty()) {
    auto colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    if (dir.empty()) dir = ".";
    std::filesystem::path candidate = std::filesystem::path(dir) / program;
    std::error_code ec;
    if (::access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

}  // namespace pv::os
