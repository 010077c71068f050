#include "runtime/runtime.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <condition_variable>
#include <mutex>

#include "common/guarded.h"

namespace pv::runtime {

struct Runtime::Impl {
  explicit Impl(const RuntimeOptions& options)
      : workers(options.workers ? options.workers : 1),
        blocking(options.blocking_threads ? options.blocking_threads : 1) {}

  asio::thread_pool workers;
  asio::thread_pool blocking;
  mutable std::mutex mutex;
  std::condition_variable idle;
  std::size_t in_flight = 0;

  void run(asio::thread_pool& pool, std::function<void()> fn) {
    {
      std::lock_guard lock(mutex);
      ++in_flight;
    }
    asio::post(pool, [this, fn = std::move(fn)] {
      // An escaping exception is logged; the pool's thread and the count go on.
      (void)run_guarded("Task", [&] {
        fn();
        return ok();
      });
      std::lock_guard lock(mutex);
      if (--in_flight == 0) idle.notify_all();
    });
  }
};

Runtime::Runtime(RuntimeOptions options) : impl_(std::make_unique<Impl>(options)) {}

Runtime::~Runtime() {
  impl_->workers.join();
  impl_->blocking.join();
}

Runtime& Runtime::global() {
  // Never destroyed: tasks may still run while static objects go away at exit.
  static Runtime* runtime = new Runtime();
  return *runtime;
}

void Runtime::spawn(std::function<void()> fn) { impl_->run(impl_->workers, std::move(fn)); }
void Runtime::spawn_blocking(std::function<void()> fn) { impl_->run(impl_->blocking, std::move(fn)); }

std::size_t Runtime::in_flight() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->in_flight;
}

void Runtime::wait_idle() {
  std::unique_lock lock(impl_->mutex);
  impl_->idle.wait(lock, [this] { return impl_->in_flight == 0; });
}

}  // namespace pv::runtime
