#include "projects/project_command_wiring.h"

#include "projects/take_recovery.h"

#include "commands/dispatcher.h"
#include "json/json.h"
#include "os/shell/app.h"
#include "projects/path_rules.h"
#include "projects/project_commands.h"
#include "projects/project_files_check.h"
#include "projects/project_records.h"
#include "projects/audio_levels.h"
#include "projects/thumbnail.h"
#include "runtime/runtime.h"

namespace pv::projects {
namespace fs = std::filesystem;

namespace {

using pv::commands::CommandContext;
using pv::commands::Outcome;

Outcome to_outcome(const projects::commands::Reply& reply) {
  return reply ? Outcome::success_text(*reply) : Outcome::failure(reply.error().to_string());
}

// Registers a command whose reply needs only the environment and the call's arguments.
template <class Fn>
void add(pv::commands::Dispatcher& dispatcher, const char* name, Fn fn) {
  dispatcher.set_operation(name, [fn](CommandContext& c) { return to_outcome(fn(app_projects_env(), c)); });
}

// The library's first answers wait for the takes the last run did not finish to be finished (see
// take_recovery.h); that pass runs the audio mux, so it runs on the blocking pool, never on the UI thread.
void add_after_recovery(pv::commands::Dispatcher& dispatcher, runtime::Runtime& runtime, const char* name,
                        projects::commands::Reply (*fn)(const ProjectsEnv&)) {
  dispatcher.set_operation(name, [&runtime, fn](CommandContext& c) {
    if (stranded_takes_recovered()) return to_outcome(fn(app_projects_env()));
    shell::Responder reply = c.call.reply;
    runtime.spawn_blocking([reply, fn] {
      recover_stranded_takes_once(app_projects_env());
      auto answer = fn(app_projects_env());
      if (answer) {
        reply.resolve_text(*answer);
      } else {
        reply.reject(answer.error().to_string());
      }
    });
    return Outcome::later();
  });
}

}  // namespace

void register_project_commands(pv::commands::Dispatcher& d, runtime::Runtime& runtime) {
  namespace cmd = projects::commands;
  d.set_record_reader("ZoomSegment", [](const nlohmann::json& value) -> std::optional<std::string> {
    auto segment = json::from_argument<ZoomSegment>(value);
    if (segment) return std::nullopt;
    return segment.error().to_string();
  });

  add_after_recovery(d, runtime, "list_recent_projects", cmd::list_recent_projects);
  add_after_recovery(d, runtime, "get_recovery_project", cmd::get_recovery_project);
  add(d, "load_project_document", [](const ProjectsEnv& env, CommandContext& c) {
    return cmd::load_project_document(env, c.args.string("projectPath"));
  });
  add(d, "rename_project", [](const ProjectsEnv& env, CommandContext& c) {
    return cmd::rename_project(env, c.args.string("projectPath"), c.args.string("name"));
  });
  add(d, "set_project_open_state", [](const ProjectsEnv& env, CommandContext& c) {
    return cmd::set_project_open_state(env, c.args.string("projectPath"), c.args.boolean("isOpen"));
  });
  add(d, "save_project_editor_state", [](const ProjectsEnv& env, CommandContext& c) {
    return cmd::save_project_editor_state(env, c.args.string("projectPath"), c.args.json("editorState"),
                                          c.args.number("durationSeconds"));
  });
  add(d, "create_recording_project",
      [](const ProjectsEnv& env, CommandContext&) { return cmd::create_recording_project(env); });
  add(d, "get_recording_storage_status",
      [](const ProjectsEnv& env, CommandContext&) { return cmd::get_recording_storage_status(env); });
  add(d, "get_recording_directory",
      [](const ProjectsEnv& env, CommandContext&) { return cmd::get_recording_directory(env); });
  add(d, "set_recording_directory", [](const ProjectsEnv& env, CommandContext& c) {
    return cmd::set_recording_directory(env, c.args.string("directory"));
  });
  add(d, "delete_recording",
      [](const ProjectsEnv& env, CommandContext& c) { return cmd::delete_recording(env, c.args.string("path")); });
  add(d, "load_zoom_segments", [](const ProjectsEnv& env, CommandContext& c) {
    return cmd::load_zoom_segments(env, c.args.string("outputDir"));
  });
  add(d, "save_zoom_segments", [](const ProjectsEnv& env, CommandContext& c) {
    return cmd::save_zoom_segments(env, c.args.string("outputDir"), c.args.json("segments"));
  });
  add(d, "path_exists",
      [](const ProjectsEnv& env, CommandContext& c) { return cmd::path_exists(env, c.args.string("path")); });

  // A task: the path rules run on the runtime's worker, the ffmpeg run on the blocking pool.
  d.set_operation("project_thumbnail", [&runtime](CommandContext& c) {
    auto folder = resolve_project_folder(app_projects_env(), c.args.string("projectPath"));
    if (!folder) return Outcome::failure(folder.error().to_string());
    auto path = runtime.run_blocking([dir = *folder] { return render_project_thumbnail(dir); });
    if (!path) return Outcome::failure(path.error().to_string());
    return Outcome::success_text(json::to_compact(*path));
  });
  // Both open the take's files (and the recovery runs the audio mux): on the blocking pool.
  d.set_operation("check_project_files", [&runtime](CommandContext& c) {
    auto folder = resolve_project_folder(app_projects_env(), c.args.string("projectPath"));
    if (!folder) return Outcome::failure(folder.error().to_string());
    auto report = runtime.run_blocking([dir = *folder] { return check_project_files(dir); });
    return Outcome::success_text(json::to_compact(report));
  });
  d.set_operation("recover_damaged_project", [&runtime](CommandContext& c) {
    auto folder = resolve_project_folder(app_projects_env(), c.args.string("projectPath"));
    if (!folder) return Outcome::failure(folder.error().to_string());
    auto listed =
        runtime.run_blocking([dir = *folder] { return recover_damaged_project_listed(app_projects_env(), dir); });
    if (!listed) return Outcome::failure(listed.error().to_string());
    return Outcome::success_text(json::to_compact(*listed));
  });
  d.set_operation("project_audio_levels", [&runtime](CommandContext& c) {
    auto folder = resolve_project_folder(app_projects_env(), c.args.string("projectPath"));
    if (!folder) return Outcome::failure(folder.error().to_string());
    auto levels = runtime.run_blocking([dir = *folder] { return render_audio_levels(dir); });
    if (!levels) return Outcome::failure(levels.error().to_string());
    return Outcome::success_text(json::to_compact(*levels));
  });
}

void connect_projects_to_shell(shell::App& app) {
  app_projects_env().allow_asset_folder = [&app](const fs::path& folder) {
    app.asset_scope().allow_directory(folder, true);
    return ok();
  };
}

}  // namespace pv::projects
