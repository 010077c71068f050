#include "runtime/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <stdexcept>
#include <thread>

namespace pv::runtime {
namespace {

TEST(Runtime, TasksRunSideBySideAndAwaitBlockingWork) {
  Runtime rt({.workers = 2, .blocking_threads = 2});
  // Two tasks that only finish together prove they run at once.
  std::latch both(2);
  std::atomic<int> sum = 0;
  for (int i = 1; i <= 2; ++i) {
    rt.spawn([&, i] {
      both.arrive_and_wait();
      sum += rt.run_blocking([i] { return i * 10; });
    });
  }
  rt.wait_idle();
  EXPECT_EQ(sum, 30);
  EXPECT_EQ(rt.in_flight(), 0u);
}

TEST(Runtime, BlockingWorkDoesNotStarveTasks) {
  Runtime rt({.workers = 1, .blocking_threads = 1});
  std::atomic<bool> release = false;
  rt.spawn_blocking([&] {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  std::atomic<bool> task_ran = false;
  rt.spawn([&] { task_ran = true; });
  for (int i = 0; i < 2000 && !task_ran; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(task_ran);
  release = true;
  rt.wait_idle();
}

TEST(Runtime, WorkThatThrowsEndsAloneAndIsCounted) {
  Runtime runtime({.workers = 1, .blocking_threads = 1});
  std::atomic<int> after = 0;
  runtime.spawn([] { throw std::runtime_error("thrown on purpose"); });
  runtime.spawn_blocking([] { throw 7; });
  runtime.spawn([&] { ++after; });
  runtime.spawn_blocking([&] { ++after; });
  runtime.wait_idle();
  EXPECT_EQ(after, 2);
  EXPECT_EQ(runtime.in_flight(), 0u);
}

TEST(Runtime, WaitIdleCoversWorkSpawnedByWork) {
  Runtime rt;
  std::atomic<int> done = 0;
  rt.spawn([&] {
    rt.spawn([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ++done;
    });
    ++done;
  });
  rt.wait_idle();
  EXPECT_EQ(done, 2);
}

}  // namespace
}  // namespace pv::runtime
