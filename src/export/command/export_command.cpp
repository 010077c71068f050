#include "export/command/export_command.h"

#include <sys/stat.h>

#include <algorithm>

#include "common/error_codes.h"
#include "common/guarded.h"
#include "db/recording_store.h"
#include "diagnostics/diagnostic_log.h"
#include "export/command/background_image.h"
#include "export/command/camera_start.h"
#include "export/command/output_path_rules.h"
#include "export/render/export_progress.h"
#include "export/rules/background_style.h"
#include "export/rules/encoder_preset.h"
#include "export/rules/render_rules.h"
#include "export/rules/request_rules.h"
#include "export/tools/camera_video.h"
#include "json/json.h"
#include "os/memory/memory.h"
#include "projects/path_rules.h"
#include "records/event_payloads.h"

namespace pv::export_command {
namespace {

namespace fs = std::filesystem;
using records::ExportStudioRenderRequest;

constexpr std::string_view log_target = "vireoscope_lib::export_studio";

// The export's words around a failed read of the recording's store, as its reply shows them.
constexpr db::StoreReadTexts recording_read_texts{.open = "Failed to open database",
                                                  .session = "Failed to load metadata",
                                                  .events = "Failed to load events",
                                                  .missing_code = error_codes::file_missing,
                                                  .damaged_code = error_codes::file_damaged};

// What the command keeps while the render task runs.
struct RunningCommand {
  export_command::ExportJobGuard guard;
  std::string output_path_text;
  uint64_t total_frames = 0;
};

// Steps up to the render task: the checks in their order, then the derived render inputs.
Result<ExportRenderInputs> prepare_inputs(const ExportCommandEnv& env, ExportStudioRenderRequest& request,
                                          const export_command::ExportJobGuard& guard) {
  PV_TRY(fs::path root, projects::validate_project_path(env.projects, request.input_video));
  PV_TRY(fs::path input_video, projects::resolve_project_resource(root, request.input_video));
  struct stat info {};
  if (::stat(input_video.c_str(), &info) != 0) {
    return Error(input_video_missing_prefix + input_video.string()).with_code(error_codes::file_missing);
  }
  PV_TRY(fs::path folder, export_rules::metadata_folder(request.metadata_path));
  PV_TRY(fs::path project_dir, projects::resolve_project_dir(root, folder));

  PV_TRY(records::RecordingMetadata metadata, db::read_recording_folder(project_dir, recording_read_texts));

  PV_TRY_STATUS(export_rules::check_export_resolution(request.output_width, request.output_height));
  const std::string output_text = export_rules::normalised_output_path(request.output_path);
  PV_TRY_STATUS(check_output_path(env.projects, output_text, request.output_format));

  ExportRenderInputs in;
  export_render::ExportRenderParams& p = in.params;
  p.frame_rate = export_rules::effective_frame_rate(request.frame_rate);
  const export_rules::ExportQuality quality = export_rules::export_quality_index(request.export_quality);
  p.encoder_preset =
      export_rules::export_encoder_preset(quality, request.output_width, request.output_height, p.frame_rate);
  diagnostics::log_info(log_target, export_rules::preset_log_line(quality, *p.encoder_preset));

  in.total_frames = export_rules::export_total_frames(request, metadata.precise_duration, p.frame_rate);
  p.subtitle_cues = export_rules::prepared_subtitle_cues(request.subtitles);
  p.background_image = export_command::decode_background_image(request.style_config.image_data_url);

  // The camera preparation may switch the camera off, and the background style must see that.
  auto camera = export_tools::prepare_camera_video(request.style_config, export_tools::camera_files_in(project_dir),
                                                   *guard.cancel_flag());
  if (!camera) return std::move(camera).error();
  p.camera_video = *camera;
  p.style = export_rules::map_background_style(request.style_config);
  p.motion_blur = p.style.motion_blur;
  p.motion_blur_strength = p.style.motion_blur_strength;
  p.camera_start = camera_start_offset(project_dir);

  const export_rules::ClampedAmounts amounts = export_rules::clamped_amounts(request);
  p.audio_volume = amounts.audio_volume;
  p.cursor_scale = amounts.cursor_scale;
  p.cursor_smoothing = amounts.cursor_smoothing;
  p.video_width = export_rules::recorded_side(metadata.screen_width);
  p.video_height = export_rules::recorded_side(metadata.screen_height);
  p.output_width = request.output_width;
  p.output_height = request.output_height;
  p.trim_start = request.trim_start;
  p.trim_end = request.trim_end;
  export_rules::copy_edited_pieces(request, p);
  p.subtitle_style = request.subtitle_style;
  p.serif = request.subtitle_style.font_family == records::SubtitleFontFamily::serif;
  p.render_cursor = request.render_cursor;
  p.cursor_hide_when_idle = request.cursor_hide_when_idle;
  p.click_effect = request.click_effect;
  p.click_sound = request.click_sound;
  p.show_shortcuts = request.show_shortcuts;
  p.cancel_flag = guard.cancel_flag();

  // Last of the checks, so that a refused request makes no folder.
  PV_TRY_STATUS(ensure_output_folder(output_text));
  in.output_path_text = output_text;
  in.output_path = in.output_path_text;
  in.input_video = std::move(input_video);
  in.output_format = request.output_format;
  in.metadata = std::move(metadata);
  in.camera_path = std::move(request.camera_path);
  in.cursor_sync_offset = request.cursor_sync_offset;
  in.progress = {env.emit, in.total_frames, request.output_format == records::ExportFormat::gif};
  return in;
}

// The end of an export once its task has returned: the reply, and on success the last events. The slot is
// released when `command` goes, after "export-finished".
Result<std::string> finish(const ExportCommandEnv& env, RunningCommand& command, const Status& task) {
  if (!task) {
    if (command.guard.cancelled()) return Error(pv::export_cancelled_text);
    // A failure of the render itself; one the inputs already named keeps its own code.
    if (task.error().code().empty()) return Error(task.error()).with_code(error_codes::export_failed);
    return task.error();
  }
  env.record_usage("export_completed");
  env.emit("export-progress", export_render::export_progress_payload(100, command.total_frames));
  env.emit("export-finished",
           json::to_value(records::ExportFinishedPayload{command.output_path_text, command.total_frames}));
  return command.output_path_text;
}

}  // namespace

void render_export_studio_video(const ExportCommandEnv& env, ExportStudioRenderRequest request,
                                const std::shared_ptr<export_command::ExportJobs>& jobs, ExportReply reply) {
  auto guard = jobs->claim(request.output_path);
  if (!guard) return reply(guard.error());
  auto inputs = prepare_inputs(env, request, *guard);
  if (!inputs) return reply(inputs.error());  // the guard ends here: the slot is free again

  auto command = std::make_shared<RunningCommand>(
      RunningCommand{std::move(*guard), inputs->output_path_text, inputs->total_frames});
  env.emit("export-started",
           json::to_value(records::ExportStartedPayload{request.output_height, inputs->output_path_text,
                                                        inputs->total_frames, request.output_width}));
  env.emit("export-progress", export_render::export_progress_payload(0, inputs->total_frames));
  env.record_usage("export_started");

  auto owned = std::make_shared<ExportRenderInputs>(std::move(*inputs));
  env.spawn_blocking([env, command, owned, reply = std::move(reply)]() mutable {
    // An exception that escapes the task is the runtime's "panicked" case; the cancel flag is not looked at.
    bool ran_to_end = false;
    Status task = ok();
    Status guarded = run_guarded("export render task", [&] {
      task = export_render_task(*owned, env.task);
      ran_to_end = true;
      return ok();
    });
    owned.reset();             // the inputs (and their reference to the flag) go with the task
    os::return_free_memory();  // what the render's threads freed
    if (!ran_to_end) {
      Result<std::string> joined = Error(task_join_error_prefix + std::string("the render task panicked: ") +
                                         (guarded ? std::string("unknown failure") : guarded.error().to_string()))
                                       .with_code(error_codes::export_failed);
      command.reset();
      return reply(joined);
    }
    Result<std::string> answer = finish(env, *command, task);
    command.reset();  // releases the slot before the reply goes out
    reply(answer);
  });
}

}  // namespace pv::export_command
