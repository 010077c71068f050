#include "updater_service/updater_service.h"

namespace pv::updater {

uint64_t UpdaterService::last_operation_id() const {
  std::lock_guard lock(lock_);
  return next_operation_id_;
}

UpdateOutcome UpdaterService::run_shared(const Operation& operation) {
  std::shared_ptr<SharedOperation> shared;
  bool mine = false;
  {
    std::lock_guard lock(lock_);
    if (current_operation_) {
      shared = current_operation_;
    } else {
      shared = std::make_shared<SharedOperation>();
      shared->operation_id = ++next_operation_id_;
      current_operation_ = shared;
      mine = true;
    }
  }
  if (!mine) {
    ++waiting_;
    std::unique_lock wait(shared->mutex);
    shared->changed.wait(wait, [&] { return shared->outcome.has_value(); });
    --waiting_;
    return *shared->outcome;
  }
  UpdateOutcome outcome = operation(shared->operation_id);
  {
    std::lock_guard publish(shared->mutex);
    shared->outcome = outcome;
  }
  shared->changed.notify_all();
  std::lock_guard lock(lock_);
  if (current_operation_ && current_operation_->operation_id == shared->operation_id) current_operation_.reset();
  return outcome;
}

}  // namespace pv::updater
