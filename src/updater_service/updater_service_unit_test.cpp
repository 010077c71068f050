#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "updater_service/download_rate.h"
#include "updater_service/updater_service.h"

namespace pv::updater {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(DownloadRate, SmoothsTowardsTheTickRate) {
  Clock::time_point t0{};
  DownloadRate rate(t0);
  struct Tick {
    Clock::duration at;
    uint64_t bytes;
  } ticks[] = {
      {100ms, 100'000},  // 1 MB/s over 100 ms
      {200ms, 100'000},  // nothing new: towards zero
      {200ms, 101'000},  // the same instant counts as 1 ms
      {1200ms, 50'000},  // a lower count never makes a negative difference
  };
  double expected = 0.0;
  Clock::duration last{};
  uint64_t last_bytes = 0;
  for (const auto& t : ticks) {
    double dt = std::max(std::chrono::duration<double>(t.at - last).count(), 0.001);
    double delta = t.bytes >= last_bytes ? static_cast<double>(t.bytes - last_bytes) : 0.0;
    expected += (1.0 - std::exp(-2.0 * dt)) * (delta / dt - expected);
    last = t.at;
    last_bytes = std::max(last_bytes, t.bytes);
    EXPECT_NEAR(rate.tick(t0 + t.at, t.bytes), expected, 1e-6);
    EXPECT_GE(rate.rate(), 0.0);
  }
  EXPECT_NEAR(DownloadRate(t0).tick(t0 + 100ms, 100'000), (1.0 - std::exp(-0.2)) * 1e6, 1e-6);
}

TEST(DownloadRate, MissedTicksAreSkipped) {
  Clock::time_point t0{};
  EXPECT_EQ(next_tick(t0, t0), t0 + 100ms);
  EXPECT_EQ(next_tick(t0, t0 + 40ms), t0 + 100ms);
  EXPECT_EQ(next_tick(t0, t0 + 100ms), t0 + 200ms);
  EXPECT_EQ(next_tick(t0, t0 + 350ms), t0 + 400ms);
}

TEST(UpdaterService, CallersShareTheRunningOperation) {
  UpdaterService service;
  std::mutex gate;
  gate.lock();  // holds the first operation until both others wait
  std::vector<uint64_t> started;
  auto operation = [&](uint64_t id) -> UpdateOutcome {
    started.push_back(id);
    std::lock_guard hold(gate);
    return records::UpdaterError{records::UpdatePhase::checking, "check_failed", "op " + std::to_string(id)};
  };
  std::vector<UpdateOutcome> outcomes(3);
  std::vector<std::thread> callers;
  for (int i = 0; i < 3; ++i) callers.emplace_back([&, i] { outcomes[i] = service.run_shared(operation); });
  while (service.waiting_callers() < 2) std::this_thread::yield();
  gate.unlock();
  for (auto& t : callers) t.join();
  EXPECT_EQ(started, (std::vector<uint64_t>{1}));
  for (const auto& o : outcomes) EXPECT_EQ(o, outcomes[0]);
  // The slot is free again: the next caller starts operation 2.
  auto next = service.run_shared(operation);
  EXPECT_EQ(std::get<records::UpdaterError>(next).message, "op 2");
  EXPECT_EQ(service.last_operation_id(), 2u);
}

}  // namespace
}  // namespace pv::updater
