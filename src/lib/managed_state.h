#pragma once
// The managed state that commands reach by type, registered at start in this order: RecorderState,
// UpdaterService, ExportJobs. The recorder, updater and export subsystems own their content; these names let
// the command table hand them on without knowing those subsystems' namespaces.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "export/command/export_jobs.h"
#include "recorder/recording_session.h"
#include "updater_service/updater_service.h"

namespace pv {

// The recorder's state lives with the recorder.
using RecorderState = recorder::RecorderState;

// One update operation at a time; the updater owns it.
using UpdaterService = updater::UpdaterService;

// The one export slot lives with the export job registry.
using ExportJobs = export_command::ExportJobs;

}  // namespace pv
