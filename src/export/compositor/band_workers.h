#pragma once
// A small fork-join team for the CPU compositor: run(n, job) calls job(0) .. job(n - 1) spread over the calling
// thread and the helpers, and returns when all are done. The helpers sleep between frames.
//
// Threads: run is called from one thread at a time (the compositing thread); jobs run on the team's threads.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pv::export_compositor::cpu {

class BandWorkers {
public:
  // threads: the calling thread included (1: everything runs on the caller).
  explicit BandWorkers(unsigned threads);
  ~BandWorkers();
  BandWorkers(const BandWorkers&) = delete;
  BandWorkers& operator=(const BandWorkers&) = delete;

  unsigned threads() const { return static_cast<unsigned>(helpers_.size()) + 1; }
  void run(uint32_t jobs, const std::function<void(uint32_t)>& job);

private:
  void helper();
  void take_jobs();

  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  const std::function<void(uint32_t)>* job_ = nullptr;  // guarded by mutex_
  uint32_t jobs_ = 0, next_ = 0, done_ = 0;             // guarded by mutex_
  uint64_t generation_ = 0;                             // guarded by mutex_
  bool stopping_ = false;                               // guarded by mutex_
  std::vector<std::thread> helpers_;
};

}  // namespace pv::export_compositor::cpu
