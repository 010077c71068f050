#include "export/command/export_command_wiring.h"

#include "client_events/client_events.h"
#include "export/tools/gif_encoding.h"
#include "export/command/export_jobs.h"
#include "export/delivery/clipboard_copy.h"
#include "export/delivery/drag_export.h"
#include "export/delivery/reveal.h"
#include "json/json.h"
#include "projects/projects_env.h"

namespace pv::export_command {

using commands::CommandContext;
using commands::Outcome;

ExportCommandEnv app_export_env(shell::App& app, runtime::Runtime& runtime, RenderLoop render_loop) {
  ExportCommandEnv env;
  env.projects = projects::app_projects_env();
  env.emit = [&app](const std::string& name, const nlohmann::json& payload) { (void)app.emit(name, payload); };
  env.record_usage = [](std::string_view name) { client_events::record_usage_event(name); };
  env.task.render_loop = std::move(render_loop);
  env.task.encode_gif = [](const std::filesystem::path& in, const std::filesystem::path& out,
                           const pv::ExportCancelFlag& cancel) { return export_tools::encode_gif(in, out, cancel); };
  env.task.emit_stage = [&app](const std::string& stage) { (void)app.emit("export-stage", stage); };
  env.spawn_blocking = [&runtime](std::function<void()> work) { runtime.spawn_blocking(std::move(work)); };
  return env;
}

void register_export_commands(commands::Dispatcher& d, runtime::Runtime& runtime, RenderLoop render_loop) {
  d.set_record_reader("ExportStudioRenderRequest", [](const nlohmann::json& value) -> std::optional<std::string> {
    auto request = json::from_argument<records::ExportStudioRenderRequest>(value);
    if (!request) return request.error().to_string();
    return std::nullopt;
  });
  d.set_operation("render_export_studio_video_cmd", [&runtime, render_loop](CommandContext& c) {
    auto request = json::from_argument<records::ExportStudioRenderRequest>(c.args.json("request"));
    if (!request) return Outcome::failure(request.error().to_string());
    auto jobs = c.app.state<export_command::ExportJobs>();
    if (!jobs) return Outcome::failure("the export registry is not available");
    shell::Responder reply = c.call.reply;
    render_export_studio_video(app_export_env(c.app, runtime, render_loop), std::move(*request), jobs,
                               [reply](const Result<std::string>& answer) {
                                 if (answer) {
                                   reply.resolve(*answer);
                                 } else {
                                   reply.reject(Outcome::failure_reply(answer.error()));
                                 }
                               });
    return Outcome::later();
  });
  d.set_operation("cancel_export", [](CommandContext& c) {
    auto jobs = c.app.state<export_command::ExportJobs>();
    if (!jobs) return Outcome::failure("the export registry is not available");
    return Outcome::from(jobs->cancel(c.args.string("outputPath")));
  });
  d.set_operation("copy_export_file", [](CommandContext& c) {
    return Outcome::from(export_delivery::copy_export_file(c.app, c.args.string("path")));
  });
  d.set_operation("drag_export_file", [](CommandContext& c) {
    return Outcome::from(export_delivery::drag_export_file(c.app, c.window_label(), c.args.string("path")));
  });
  // Answered once the file manager or the opener has said whether anything shows the folder.
  d.set_operation("open_folder", [](CommandContext& c) {
    shell::Responder reply = c.call.reply;
    export_delivery::open_folder(c.args.string("path"), [reply](const Status& shown) {
      if (shown) {
        reply.resolve(nullptr);
      } else {
        reply.reject(Outcome::failure_reply(shown.error()));
      }
    });
    return Outcome::later();
  });
}

}  // namespace pv::export_command
