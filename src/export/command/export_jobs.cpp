#include "export/command/export_jobs.h"

namespace pv::export_command {

ExportJobGuard::~ExportJobGuard() {
  if (!jobs_) return;  // moved from
  std::lock_guard lock(jobs_->mutex);
  jobs_->slot.reset();
}

Result<ExportJobGuard> claim_export_slot(const std::shared_ptr<ExportJobs>& jobs, const std::string& output_path) {
  std::lock_guard lock(jobs->mutex);
  if (jobs->slot) return Error(export_running_text);
  SharedCancelFlag flag = pv::new_cancel_flag();
  jobs->slot = RunningExport{output_path, flag};
  return ExportJobGuard(jobs, std::move(flag));
}

Status cancel_export_job(ExportJobs& jobs, const std::string& output_path) {
  std::lock_guard lock(jobs.mutex);
  if (jobs.slot && jobs.slot->output_path == output_path) jobs.slot->cancel->store(true, std::memory_order_relaxed);
  return ok();
}

bool cancel_running_export(ExportJobs& jobs) {
  std::lock_guard lock(jobs.mutex);
  if (!jobs.slot) return false;
  jobs.slot->cancel->store(true, std::memory_order_relaxed);
  return true;
}

bool export_running(ExportJobs& jobs) {
  std::lock_guard lock(jobs.mutex);
  return jobs.slot.has_value();
}

}  // namespace pv::export_command
