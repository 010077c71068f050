#include "common/guarded.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace pv {
namespace {

struct GuardCase {
  const char* name;
  std::function<Status()> body;
  std::optional<std::string> error;  // nothing: the body's success comes through
};

TEST(RunGuarded, EndsEveryEscapeAsAnErrorValue) {
  const std::vector<GuardCase> cases = {
      {"success", [] { return ok(); }, std::nullopt},
      {"error value", [] { return Status(Error("disk full")); }, "disk full"},
      {"standard exception", []() -> Status { throw std::runtime_error("bad state"); }, "encoder failed: bad state"},
      {"allocation failure", []() -> Status { throw std::bad_alloc(); }, "encoder failed: std::bad_alloc"},
      {"anything else", []() -> Status { throw 42; }, "encoder failed: unknown exception"},
  };
  for (const auto& c : cases) {
    Status status = run_guarded("encoder", c.body);
    if (!c.error) {
      EXPECT_TRUE(status) << c.name;
    } else {
      ASSERT_FALSE(status) << c.name;
      EXPECT_EQ(status.error().to_string(), *c.error) << c.name;
    }
  }
}

TEST(SpawnThread, ABodyThatThrowsEndsItsThreadNotTheProcess) {
  std::atomic<bool> ran{false};
  {
    auto thread = spawn_thread("test worker", [&] {
      ran = true;
      throw std::logic_error("thrown on purpose");
    });
    ASSERT_TRUE(thread);
  }  // joined here
  EXPECT_TRUE(ran);
}

TEST(SpawnThread, ARefusedThreadIsAnError) {
  // With the address space capped a little above what is in use, the system soon cannot map another thread's
  // stack (a stack cached from an earlier thread may still serve one or two).
  EXPECT_EXIT(
      {
        std::atomic<bool> release{false};
        std::vector<std::jthread> held;
        held.reserve(64);
        std::optional<Error> refused;
        unsigned long pages = 0;
        FILE* statm = std::fopen("/proc/self/statm", "r");
        if (!statm || std::fscanf(statm, "%lu", &pages) != 1) std::_Exit(3);
        std::fclose(statm);
        rlimit cap{};
        getrlimit(RLIMIT_AS, &cap);
        cap.rlim_cur = pages * static_cast<unsigned long>(sysconf(_SC_PAGESIZE)) + (16ul << 20);
        if (setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(4);
        for (int i = 0; i < 64 && !refused; ++i) {
          auto thread = spawn_thread("refused", [&release] {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          });
          if (thread) {
            held.push_back(std::move(*thread));
          } else {
            refused = thread.error();
          }
        }
        release = true;
        held.clear();
        std::_Exit(refused && refused->to_string().rfind("Failed to start the refused thread: ", 0) == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(FirstFailure, KeepsTheFirstOfMany) {
  FirstFailure failure;
  EXPECT_FALSE(failure.first());
  failure.keep(ok());
  EXPECT_FALSE(failure.first());
  failure.keep(Error("writes failed"));
  failure.keep(Status(Error("finish failed")));
  ASSERT_TRUE(failure.first());
  EXPECT_EQ(failure.first()->to_string(), "writes failed");
}

}  // namespace
}  // namespace pv
