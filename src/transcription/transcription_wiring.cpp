#include "transcription/transcription_wiring.h"

#include "client_events/client_events.h"
#include "commands/dispatcher.h"
#include "diagnostics/diagnostic_log.h"
#include "json/json.h"
#include "os/shell/app.h"
#include "projects/projects_env.h"
#include "runtime/runtime.h"
#include "transcription/model_deletion.h"
#include "transcription/model_download.h"
#include "transcription/model_store.h"
#include "transcription/texts.h"
#include "transcription/transcript_commands.h"
#include "transcription/transcription_run.h"

namespace pv::transcription {

namespace {

using commands::CommandContext;
using commands::Outcome;

constexpr std::string_view log_target = "vireoscope_lib::transcription";

template <class T>
Outcome reply(const Result<T>& result) {
  return result ? Outcome::success_text(json::to_compact(*result)) : Outcome::failure(result.error().to_string());
}

// Adds a command whose operation needs the application's environment and the model id.
template <class Fn>
void add_model_command(commands::Dispatcher& dispatcher, runtime::Runtime& runtime, const char* name, Fn fn) {
  dispatcher.set_operation(name, [&runtime, fn](CommandContext& c) {
    return reply(fn(app_transcription_env(c.app, runtime), c.args.string("modelId")));
  });
}

}  // namespace

TranscriptionEnv app_transcription_env(shell::App& app, runtime::Runtime& runtime) {
  TranscriptionEnv env;
  env.app_data_dir = [] { return projects::app_projects_env().app_data_dir(); };
  env.emit = [&app](const std::string& name, const std::string& payload) { return app.emit_text(name, payload); };
  env.log_error = [](std::string_view message) { diagnostics::log_error(log_target, message); };
  env.log_transcription_start = [](std::string_view engine, const std::filesystem::path& source,
                                   const std::filesystem::path& model) {
    diagnostics::log_info(log_target, texts::starting_transcription,
                          {diagnostics::field("engine", engine), diagnostics::field("source", source.string()),
                           diagnostics::field("model", model.string())});
  };
  env.record_usage_event = [](std::string_view name) { client_events::record_usage_event(name); };
  env.runtime = &runtime;
  return env;
}

void register_transcription_commands(commands::Dispatcher& d, runtime::Runtime& runtime) {
  d.set_record_reader("TranscriptDocument", [](const nlohmann::json& value) -> std::optional<std::string> {
    auto document = json::from_argument<records::TranscriptDocument>(value);
    if (document) return std::nullopt;
    return document.error().to_string();
  });

  d.set_record_reader("TranscriptionRequest", [](const nlohmann::json& value) -> std::optional<std::string> {
    auto request = json::from_argument<records::TranscriptionRequest>(value);
    if (request) return std::nullopt;
    return request.error().to_string();
  });

  d.set_operation("load_project_transcript", [](CommandContext& c) {
    auto document = load_project_transcript(projects::app_projects_env(), c.args.string("projectPath"));
    if (!document) return Outcome::failure(document.error().to_string());
    return *document ? Outcome::success_text(json::to_compact(**document)) : Outcome::success(nullptr);
  });
  d.set_operation("save_project_transcript", [](CommandContext& c) {
    auto document = json::from_argument<records::TranscriptDocument>(c.args.json("document"));
    if (!document) return Outcome::failure(document.error().to_string());
    return reply(save_project_transcript(projects::app_projects_env(), c.args.string("projectPath"), *document));
  });

  d.set_operation("get_transcription_model_catalog", [&runtime](CommandContext& c) {
    return reply(get_transcription_model_catalog(app_transcription_env(c.app, runtime)));
  });
  add_model_command(d, runtime, "select_transcription_model", select_transcription_model);
  add_model_command(d, runtime, "download_transcription_model", download_transcription_model);
  add_model_command(d, runtime, "delete_transcription_model", delete_transcription_model);

  // The whole run, checks included, goes to the blocking pool at once, so no worker waits on the recogniser.
  d.set_operation("transcribe_project", [&runtime](CommandContext& c) {
    auto request = json::from_argument<records::TranscriptionRequest>(c.args.json("request"));
    if (!request) return Outcome::failure(request.error().to_string());
    TranscriptionEnv env = app_transcription_env(c.app, runtime);
    env.runtime = nullptr;  // already on the blocking pool when the run starts
    shell::Responder reply = c.call.reply;
    runtime.spawn_blocking([env, reply, project_path = c.args.string("projectPath"), request = *request] {
      auto document = transcribe_project(env, projects::app_projects_env(), project_path, request);
      if (document) {
        reply.resolve_text(json::to_compact(*document));
      } else {
        reply.reject(nlohmann::json(document.error().to_string()));
      }
    });
    return Outcome::later();
  });
}

}  // namespace pv::transcription
