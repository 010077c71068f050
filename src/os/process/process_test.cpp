#include "os/process/process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

namespace pv::os {
namespace {

using namespace std::chrono_literals;

// With this variable set, the test program is the parent in the parent-death test: it starts `sleep` (in a
// session of its own when the value is "session"), prints the child's id and waits to be killed.
constexpr const char* spawn_helper_variable = "PV_PROCESS_TEST_SPAWN_HELPER";
const bool spawn_helper_ran = [] {
  const char* mode = std::getenv(spawn_helper_variable);
  if (!mode) return false;
  SpawnOptions options;
  options.argv = {"sleep", "600"};
  options.new_session = std::string_view(mode) == "session";
  auto child = ChildProcess::spawn(std::move(options));
  if (!child) std::_Exit(3);
  std::cout << child->pid() << std::endl;
  for (;;) ::pause();
}();

TEST(ProcessStatusText, ExitCodesAndSignals) {
  struct Case {
    ExitStatus status;
    const char* text;
  };
  const Case cases[] = {
      {{0, std::nullopt}, "exit code: 0"},
      {{1, std::nullopt}, "exit code: 1"},
      {{255, std::nullopt}, "exit code: 255"},
      {{-1073741819, std::nullopt}, "exit code: 0xc0000005"},  // a 32-bit status with its top bit set
      {{0x80000000LL, std::nullopt}, "exit code: 0x80000000"},
      {{std::nullopt, 9}, "signal: 9"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.status.to_string(), c.text);
}

TEST(Process, ArgumentsReachTheChildUnchanged) {
  // Each argument is one argv entry: no shell splits or unquotes them.
  const std::vector<std::string> args = {"two words", "it's \"quoted\"", "$HOME;`id`|x", "", "back\\slash"};
  std::vector<std::string> argv = {"printf", "%s\\n"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto out = run(argv);
  ASSERT_TRUE(out) << out.error().to_string();
  EXPECT_TRUE(out->status.success());
  std::string expected;
  for (const auto& a : args) expected += a + "\n";
  EXPECT_EQ(out->stdout_text, expected);
}

TEST(Process, ReportsExitCodeSignalAndStderr) {
  auto out = run({"sh", "-c", "echo oops >&2; exit 3"});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->status.to_string(), "exit code: 3");
  EXPECT_EQ(out->stderr_text, "oops\n");

  auto killed = run({"sh", "-c", "kill -9 $$"});
  ASSERT_TRUE(killed);
  EXPECT_EQ(killed->status.to_string(), "signal: 9");
}

TEST(Process, MissingProgramIsAnError) {
  auto out = run({"pennyvale-no-such-program"});
  ASSERT_FALSE(out);
  EXPECT_NE(out.error().to_string().find("cannot start pennyvale-no-such-program"), std::string::npos);
}

TEST(Process, HungChildIsKilledAfterTimeout) {
  auto started = std::chrono::steady_clock::now();
  auto out = run({"sleep", "30"}, 200ms);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().to_string(), "timed out after 200 ms");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);

  auto child = ChildProcess::spawn({.argv = {"sleep", "30"}});
  ASSERT_TRUE(child);
  auto pending = child->wait_for(50ms);
  ASSERT_TRUE(pending);
  EXPECT_FALSE(pending->has_value());
  ASSERT_TRUE(child->kill());
  auto ended = child->wait();
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->to_string(), "signal: 9");
}

TEST(Process, WritingToAChildThatClosedItsInputFailsWithoutKillingUs) {
  auto child = ChildProcess::spawn({.argv = {"true"}, .stdin_mode = Stdio::pipe});
  ASSERT_TRUE(child);
  ASSERT_TRUE(child->wait_for(5s));
  std::string block(1 << 16, 'x');
  Status last = ok();
  for (int i = 0; i < 64 && last; ++i) last = child->write_stdin(block);
  EXPECT_FALSE(last);  // EPIPE as an error value, the test process still runs
}

TEST(Process, ChildWritingToAClosedPipeDoesNotHurtUs) {
  // The child's stdout reader sees the first line and the child then writes into a pipe nobody drains.
  auto child = ChildProcess::spawn(
      {.argv = {"sh", "-c", "yes | head -c 1000000 >/dev/null; echo done"}, .stdout_mode = Stdio::pipe});
  ASSERT_TRUE(child);
  auto ended = child->wait();
  ASSERT_TRUE(ended);
  EXPECT_TRUE(ended->success());
  EXPECT_EQ(child->stdout_text(), "done\n");
}

TEST(Process, LinesReachTheHandlerAndStdinRoundTrips) {
  std::mutex m;
  std::vector<std::string> lines;
  auto child = ChildProcess::spawn({.argv = {"cat"},
                                    .stdin_mode = Stdio::pipe,
                                    .stdout_mode = Stdio::pipe,
                                    .on_stdout_line = [&](std::string_view l) {
                                      std::lock_guard lock(m);
                                      lines.emplace_back(l);
                                    }});
  ASSERT_TRUE(child);
  ASSERT_TRUE(child->write_stdin(std::string_view("one\r\ntwo\nthree")));
  auto ended = child->wait();  // closes stdin first
  ASSERT_TRUE(ended);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
}

TEST(Process, EnvironmentOverridesAndWorkingDir) {
  auto child = ChildProcess::spawn({.argv = {"sh", "-c", "printf '%s|%s|' \"$PV_A\" \"${HOME-unset}\"; pwd"},
                                    .stdout_mode = Stdio::pipe,
                                    .working_dir = "/",
                                    .environment = {{"PV_A", "a b"}, {"HOME", std::nullopt}}});
  ASSERT_TRUE(child);
  ASSERT_TRUE(child->wait());
  EXPECT_EQ(child->stdout_text(), "a b|unset|/\n");
}

TEST(Process, DetachedChildInItsOwnSessionOutlivesTheObject) {
  int pid = 0;
  {
    SpawnOptions options;
    options.argv = {"sleep", "30"};
    options.new_session = true;
    auto child = ChildProcess::spawn(std::move(options));
    ASSERT_TRUE(child) << child.error().to_string();
    pid = child->detach();
  }
  EXPECT_EQ(::getsid(pid), pid);  // leads its own session
  EXPECT_EQ(::kill(pid, 0), 0);   // still running after the object went
  ::kill(pid, SIGKILL);
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
}

TEST(Process, ChildEndsWhenThisProcessIsKilled) {
  for (const char* mode : {"same-session", "session"}) {
    SCOPED_TRACE(mode);
    std::mutex m;
    std::condition_variable printed;
    int grandchild = 0;
    auto parent = ChildProcess::spawn({.argv = {std::filesystem::read_symlink("/proc/self/exe").string()},
                                       .stdout_mode = Stdio::pipe,
                                       .on_stdout_line =
                                           [&](std::string_view l) {
                                             std::lock_guard lock(m);
                                             grandchild = std::atoi(std::string(l).c_str());
                                             printed.notify_all();
                                           },
                                       .environment = {{spawn_helper_variable, mode}}});
    ASSERT_TRUE(parent) << parent.error().to_string();
    {
      std::unique_lock lock(m);
      printed.wait_for(lock, 60s, [&] { return grandchild != 0; });
    }
    ASSERT_GT(grandchild, 0);
    ASSERT_TRUE(parent->kill());
    ASSERT_TRUE(parent->wait());
    EXPECT_TRUE(process_ends_within(grandchild, 30s)) << "child " << grandchild << " outlived its killed parent";
    ::kill(grandchild, SIGKILL);
  }
}

TEST(Process, ChildOutlivesTheThreadThatStartedIt) {
  // The parent-death signal follows the forking thread; a child started from a short-lived thread runs on.
  std::optional<ChildProcess> child;
  pid_t starter = 0;
  std::thread([&] {
    starter = static_cast<pid_t>(::syscall(SYS_gettid));
    auto spawned = ChildProcess::spawn({.argv = {"cat"}, .stdin_mode = Stdio::pipe, .stdout_mode = Stdio::pipe});
    if (spawned) child.emplace(std::move(*spawned));
  }).join();
  ASSERT_TRUE(child);
  // Once the thread's task has gone from /proc, any signal its end would send has been sent.
  auto task = std::filesystem::path("/proc/self/task") / std::to_string(starter);
  while (std::filesystem::exists(task)) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(child->write_stdin(std::string_view("still here\n")));
  auto ended = child->wait();
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->to_string(), "exit code: 0");
  EXPECT_EQ(child->stdout_text(), "still here\n");
}

TEST(Process, FindsProgramsOnPath) {
  EXPECT_TRUE(find_on_path("sh").has_value());
  EXPECT_FALSE(find_on_path("pennyvale-no-such-program").has_value());
}

}  // namespace
}  // namespace pv::os
