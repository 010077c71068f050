#pragma once
// The asynchronous runtime of the program: a worker pool that runs task commands, and a separate blocking
// pool for their long work, so a long export or download never starves the short tasks.
//
// Any thread may spawn work. A task may wait for blocking work (run_blocking); blocking work must never wait
// for a task, or both pools could fill up with waiters.

#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace pv::runtime {

struct RuntimeOptions {
  // Tasks mostly await blocking work or the UI thread, so a few workers are enough.
  std::size_t workers = 4;
  // Exports, transcriptions, downloads and recording start/stop can run at the same time.
  std::size_t blocking_threads = 16;
};

class Runtime {
public:
  explicit Runtime(RuntimeOptions options = {});
  ~Runtime();  // finishes queued work, then joins every thread
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The process-wide runtime, created on first use.
  static Runtime& global();

  // Runs fn on a worker thread.
  void spawn(std::function<void()> fn);
  // Runs fn on the blocking pool.
  void spawn_blocking(std::function<void()> fn);

  // Runs fn on the blocking pool and waits for its result (from a task or any thread but a blocking one).
  template <class F>
  auto run_blocking(F fn) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    auto future = task->get_future();
    spawn_blocking([task] { (*task)(); });
    return future.get();
  }

  // Work spawned and not yet finished, on both pools.
  [[nodiscard]] std::size_t in_flight() const;
  // Waits until no spawned work is left (new work spawned meanwhile is waited for too).
  void wait_idle();

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pv::runtime
