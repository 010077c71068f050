#include "export/compositor/band_workers.h"

namespace pv::export_compositor::cpu {

BandWorkers::BandWorkers(unsigned threads) {
  for (unsigned i = 1; i < threads; ++i) {
    try {
      helpers_.emplace_back([this] { helper(); });
    } catch (const std::system_error&) {
      break;  // fewer helpers: the caller does more of the work
    }
  }
}

BandWorkers::~BandWorkers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : helpers_) t.join();
}

void BandWorkers::take_jobs() {
  std::unique_lock lock(mutex_);
  while (job_ && next_ < jobs_) {
    const uint32_t index = next_++;
    const auto* job = job_;
    lock.unlock();
    (*job)(index);
    lock.lock();
    if (++done_ == jobs_) finished_.notify_all();
  }
}

void BandWorkers::helper() {
  uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
    }
    take_jobs();
  }
}

void BandWorkers::run(uint32_t jobs, const std::function<void(uint32_t)>& job) {
  if (jobs == 0) return;
  if (helpers_.empty() || jobs == 1) {
    for (uint32_t i = 0; i < jobs; ++i) job(i);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    job_ = &job;
    jobs_ = jobs;
    next_ = done_ = 0;
    ++generation_;
  }
  wake_.notify_all();
  take_jobs();
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [&] { return done_ == jobs_; });
  job_ = nullptr;
}

}  // namespace pv::export_compositor::cpu
