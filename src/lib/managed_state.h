#pragma once
// The managed state that commands reach by type, registered at start in this order: RecorderState,
// UpdaterService, ExportJobs. The recorder, updater and export subsystems own their content; until they
// are built in, these are the empty forms they start with, kept here so the command table can hand them on.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "recorder/recording_session.h"

namespace pv {

// The recorder's state lives with the recorder.
using RecorderState = recorder::RecorderState;

struct UpdaterService {
  std::mutex operation_lock;      // one update operation at a time
};

struct ExportJobs {
  struct Running;
  std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
};

}  // namespace pv
