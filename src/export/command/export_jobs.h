#pragma once
// The one export slot of the application: exactly one export runs at a time, and the front end can cancel it
// by its output path. A claim registers the export with a new cancel flag and gives back a guard; ending the
// guard (on every way out of the export command) empties the slot. A new claim always gets a new flag, so a
// cancel meant for an earlier export never reaches a later one.
//
// Threads: every method may run on any thread at the same moment as the others; the slot's lock is private
// and held only inside them, never across a wait, an event or a blocking call. The flag is read without it.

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

class ExportJobGuard;

// Managed state, created once at start-up through make_shared: claims need the shared pointer, as their
// guards keep the slot alive.
class ExportJobs : public std::enable_shared_from_this<ExportJobs> {
public:
  // Fails with "An export is already running" while the slot is taken; the running export is not touched.
  Result<ExportJobGuard> claim(const std::string& output_path);

  // Sets the running export's flag when its output path equals this text byte for byte; anything else (no
  // export, another path) changes nothing and is no error.
  Status cancel(const std::string& output_path);

  // Sets the running export's flag whatever its path (the program is ending); false when none runs.
  bool cancel_running();

  // Whether an export holds the slot, and which one.
  [[nodiscard]] bool running() const;
  [[nodiscard]] std::optional<RunningExport> running_export() const;

private:
  friend class ExportJobGuard;
  void release();

  mutable std::mutex mutex_;
  std::optional<RunningExport> slot_;  // guarded by mutex_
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
  ~ExportJobGuard() {
    if (jobs_) jobs_->release();  // else moved from
  }

  [[nodiscard]] const SharedCancelFlag& cancel_flag() const { return cancel_; }
  [[nodiscard]] bool cancelled() const { return cancel_->load(std::memory_order_relaxed); }

private:
  std::shared_ptr<ExportJobs> jobs_;
  SharedCancelFlag cancel_;
};

}  // namespace pv::export_command
