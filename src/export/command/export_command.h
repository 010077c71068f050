#pragma once
// The export command: claims the one export slot, checks the request against the project folder and the
// recording's event store, derives what the render needs (encoder preset, frame count, subtitle cues,
// wallpaper, background style, camera video and its start offset), announces the export with
// "export-started" and a first "export-progress", runs the render task on the blocking pool and then replies
// with the normalised output path or an error text. A cancelled export always ends with "EXPORT_CANCELLED".
//
// Threads: the checks run on the calling task's thread (the camera transcode may block it); the render task
// and the reply run on a blocking-pool thread. The slot is held until the reply is ready.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "export/command/export_jobs.h"
#include "export/command/export_render_task.h"
#include "projects/projects_env.h"
#include "records/export_request.h"

namespace pv::export_command {

inline constexpr const char* input_video_missing_prefix = "Input video not found: ";
inline constexpr const char* task_join_error_prefix = "Task join error: ";

struct ExportCommandEnv {
  projects::ProjectsEnv projects;
  // Sends an event to every webview; a failure to deliver is ignored.
  std::function<void(const std::string& name, const nlohmann::json& payload)> emit;
  std::function<void(std::string_view name)> record_usage;
  RenderTaskEnv task;
  // Runs work on the blocking pool.
  std::function<void(std::function<void()>)> spawn_blocking;
};

using ExportReply = std::function<void(const Result<std::string>& reply)>;

// Replies exactly once: at once when a check fails, else from the blocking thread once the task has ended.
void render_export_studio_video(const ExportCommandEnv& env, records::ExportStudioRenderRequest request,
                                const std::shared_ptr<export_command::ExportJobs>& jobs, ExportReply reply);

}  // namespace pv::export_command
