#include "export/command/export_jobs.h"

namespace pv::export_command {

Result<ExportJobGuard> ExportJobs::claim(const std::string& output_path) {
  std::lock_guard lock(mutex_);
  if (slot_) return Error(export_running_text);
  SharedCancelFlag flag = new_cancel_flag();
  slot_ = RunningExport{output_path, flag};
  return ExportJobGuard(shared_from_this(), std::move(flag));
}

Status ExportJobs::cancel(const std::string& output_path) {
  std::lock_guard lock(mutex_);
  if (slot_ && slot_->output_path == output_path) slot_->cancel->store(true, std::memory_order_relaxed);
  return ok();
}

bool ExportJobs::cancel_running() {
  std::lock_guard lock(mutex_);
  if (!slot_) return false;
  slot_->cancel->store(true, std::memory_order_relaxed);
  return true;
}

bool ExportJobs::running() const {
  std::lock_guard lock(mutex_);
  return slot_.has_value();
}

std::optional<RunningExport> ExportJobs::running_export() const {
  std::lock_guard lock(mutex_);
  return slot_;
}

void ExportJobs::release() {
  std::lock_guard lock(mutex_);
  slot_.reset();
}

}  // namespace pv::export_command
