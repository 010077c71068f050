#pragma once
// The one export slot of the application: exactly one export runs at a time, and the front end can cancel it
// by its output path. A claim registers the export with a new cancel flag and gives back a guard; ending the
// guard (on every way out of the export command) empties the slot. A new claim always gets a new flag, so a
// cancel meant for an earlier export never reaches a later one.
//
// Threads: claim, cancel and the guard's end may run on any threads at the same moment; the mutex is held
// only inside them, never across a wait, an event or a blocking call. The flag is read without the mutex.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/error.h"
#include "export/cancel_flag.h"

namespace pv::export_command {

inline constexpr const char* export_running_text = "An export is already running";

struct RunningExport {
  std::string output_path;  // the request's output_path exactly as the front end sent it
  SharedCancelFlag cancel;
};

// Managed state, created once at start-up (through make_shared: guards keep it alive).
struct ExportJobs {
  std::mutex mutex;
  std::optional<RunningExport> slot;
};

// The proof of a claim, owned by the export command; destroying it releases the slot.
class ExportJobGuard {
public:
  ExportJobGuard(std::shared_ptr<ExportJobs> jobs, SharedCancelFlag cancel)
      : jobs_(std::move(jobs)), cancel_(std::move(cancel)) {}
  ExportJobGuard(ExportJobGuard&&) noexcept = default;
  ExportJobGuard& operator=(ExportJobGuard&&) = delete;
  ExportJobGuard(const ExportJobGuard&) = delete;
  ExportJobGuard& operator=(const ExportJobGuard&) = delete;
  ~ExportJobGuard();

  [[nodiscard]] const SharedCancelFlag& cancel_flag() const { return cancel_; }
  [[nodiscard]] bool cancelled() const { return cancel_->load(std::memory_order_relaxed); }

private:
  std::shared_ptr<ExportJobs> jobs_;
  SharedCancelFlag cancel_;
};

// Fails with "An export is already running" while the slot is taken; the running export is not touched.
Result<ExportJobGuard> claim_export_slot(const std::shared_ptr<ExportJobs>& jobs, const std::string& output_path);

// Sets the running export's flag when its output path equals this text byte for byte; anything else (no
// export, another path) changes nothing and is no error.
Status cancel_export_job(ExportJobs& jobs, const std::string& output_path);

// Sets the running export's flag whatever its path (the program is ending); false when none runs.
bool cancel_running_export(ExportJobs& jobs);

// Whether an export holds the slot.
bool export_running(ExportJobs& jobs);

}  // namespace pv::export_command
