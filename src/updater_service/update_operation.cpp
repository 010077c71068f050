#include "updater_service/update_operation.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "updater_service/download_rate.h"
#include "updater_service/update_signature.h"
#include "updater_service/updater_failure.h"

namespace pv::updater {

namespace {

using records::UpdatePhase;
using records::UpdateProgress;

// What the download reports and the ticks read: the largest count seen and the last total.
struct ProgressCell {
  std::mutex mutex;
  std::condition_variable changed;
  uint64_t bytes = 0;
  std::optional<uint64_t> total;
  std::optional<Result<std::string>> result;
};

Result<std::string> download_with_ticks(uint64_t id, const Release& release, const UpdateOperationSteps& steps) {
  auto cell = std::make_shared<ProgressCell>();
  DownloadProgressReporter reporter = [cell](uint64_t received, std::optional<uint64_t> total) {
    std::lock_guard lock(cell->mutex);
    cell->bytes = std::max(cell->bytes, received);
    cell->total = total;
  };
  std::thread download([cell, reporter, &release, &steps] {
    auto result = steps.download(release, reporter);
    std::lock_guard lock(cell->mutex);
    cell->result = std::move(result);
    cell->changed.notify_all();
  });
  using Clock = DownloadRate::Clock;
  DownloadRate rate(Clock::now());
  Clock::time_point due = Clock::now();  // the first tick at once
  std::unique_lock lock(cell->mutex);
  for (;;) {
    if (cell->changed.wait_until(lock, due, [&] { return cell->result.has_value(); })) break;
    uint64_t bytes = cell->bytes;
    std::optional<uint64_t> total = cell->total;
    lock.unlock();
    Clock::time_point now = Clock::now();
    double bytes_per_second = rate.tick(now, bytes);
    std::optional<double> percent;
    if (total) percent = static_cast<double>(bytes) / static_cast<double>(*total) * 100.0;
    steps.emit(UpdateProgress{id, UpdatePhase::downloading, bytes, total, percent, bytes_per_second});
    due = next_tick(due, Clock::now());
    lock.lock();
  }
  Result<std::string> result = std::move(*cell->result);
  lock.unlock();
  download.join();
  return result;
}

}  // namespace

UpdateOutcome run_update_operation(uint64_t id, const UpdateOperationSteps& steps) {
  steps.emit(UpdateProgress{id, UpdatePhase::checking, 0, std::nullopt, std::nullopt, std::nullopt});
  auto release = steps.check();
  if (!release) return updater_failure(UpdatePhase::checking, "check_failed", release.error());
  if (!*release) return records::UpdateInstallResult{records::UpdateInstallStatus::latest, std::nullopt};
  const Release& found = **release;

  steps.emit(UpdateProgress{id, UpdatePhase::downloading, 0, std::nullopt, std::nullopt, std::nullopt});
  auto package = download_with_ticks(id, found, steps);
  if (!package) return updater_failure(UpdatePhase::downloading, "download_failed", package.error());
  const auto n = static_cast<uint64_t>(package->size());

  steps.emit(UpdateProgress{id, UpdatePhase::verifying, n, n, 100.0, std::nullopt});
  if (steps.public_key.empty()) {
    return updater_failure(UpdatePhase::verifying, "missing_public_key", std::string(missing_public_key_text));
  }
  if (auto verified = verify_update_signature(*package, found.signature, steps.public_key); !verified) {
    return updater_failure(UpdatePhase::verifying, "signature_invalid", verified.error());
  }

  steps.emit(UpdateProgress{id, UpdatePhase::installing, n, n, 100.0, std::nullopt});
  if (auto installed = steps.install(found, std::move(*package)); !installed) {
    return updater_failure(UpdatePhase::installing, "install_failed", installed.error());
  }
  return records::UpdateInstallResult{records::UpdateInstallStatus::ready, found.version};
}

}  // namespace pv::updater
