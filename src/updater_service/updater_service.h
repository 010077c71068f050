#pragma once
// One update operation at a time for the whole process. A caller that finds the service idle starts an
// operation with the next id (1 first); a caller that finds one running waits for it and answers with the
// same outcome. The operation publishes its outcome before it clears the slot, and clears it only if the
// slot is still its own. The lock is held only around the slot, never across the operation.
//
// Threads: any; `run_shared` blocks its caller until the outcome exists (call it on the blocking pool).

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

#include "records/update.h"

namespace pv::updater {

using UpdateOutcome = std::variant<records::UpdateInstallResult, records::UpdaterError>;

class UpdaterService {
public:
  using Operation = std::function<UpdateOutcome(uint64_t operation_id)>;
  UpdateOutcome run_shared(const Operation& operation);

  // Id of the last operation started (0 before the first).
  [[nodiscard]] uint64_t last_operation_id() const;
  // Callers waiting for a running operation's outcome now.
  [[nodiscard]] size_t waiting_callers() const { return waiting_.load(); }

private:
  struct SharedOperation {
    uint64_t operation_id = 0;
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<UpdateOutcome> outcome;
  };
  mutable std::mutex lock_;
  std::shared_ptr<SharedOperation> current_operation_;
  uint64_t next_operation_id_ = 0;
  std::atomic<size_t> waiting_{0};
};

}  // namespace pv::updater
