#pragma once
// The assembly's short names for the managed state it registers, in this order: RecorderState,
// UpdaterService, ExportJobs. The shell keeps each by its type and the dispatcher learns the types from
// `state_types()`; each is defined, and its lock kept, by its own subsystem.

#include "export/command/export_jobs.h"
#include "recorder/recording_session.h"
#include "updater_service/updater_service.h"

namespace pv {

using RecorderState = recorder::RecorderState;
using UpdaterService = updater::UpdaterService;
using ExportJobs = export_command::ExportJobs;  // the one export slot

}  // namespace pv
