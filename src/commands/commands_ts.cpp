#include "commands/commands_ts.h"

#include <algorithm>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "commands/command_table.h"
#include "commands/ts_declarations.h"
#include "records/audio_devices.h"
#include "records/event_payloads.h"
#include "records/export_request.h"
#include "records/project.h"
#include "records/recording.h"
#include "records/transcript.h"
#include "records/update.h"

namespace pv::commands {

namespace {

using ts::Declarations;
using ts::Form;
using ts::Null;
using TypeFn = std::string (*)(Declarations&);
namespace r = records;

template <class T>
std::string written(Declarations& d) {
  return ts::ref<T>(d, Form::written);
}
template <class T>
std::string accepted(Declarations& d) {
  return ts::ref<T>(d, Form::accepted);
}

struct Answer {
  std::string_view command;
  TypeFn result;
};

// What each command answers on success, as written by the program.
constexpr Answer answers[] = {
    // Recording and capture
    {"get_displays", written<std::vector<r::DisplayInfo>>},
    {"pause_recording", written<r::RecordingStatus>},
    {"get_recording_shortcuts", written<r::RecordingShortcuts>},
    {"set_recording_shortcuts", written<r::RecordingShortcuts>},
    {"resume_recording", written<r::RecordingStatus>},
    {"get_recording_status", written<r::RecordingStatus>},
    {"get_recording_metadata", written<r::RecordingMetadata>},
    {"load_recording_events", written<std::vector<r::InputEvent>>},
    {"load_frame_events", written<std::vector<r::FrameEvent>>},
    {"get_capture_windows", written<std::vector<r::WindowInfo>>},
    {"get_window_choice", written<std::string>},  // "list", "desktop_dialog" or "unavailable"
    {"get_temp_dir", written<std::string>},
    {"begin_camera_recording", written<Null>},
    {"append_camera_recording_chunk", written<Null>},
    {"finalize_camera_recording", written<uint64_t>},  // bytes in the camera file
    {"discard_camera_recording", written<Null>},
    {"load_camera_recording_layout", written<nlohmann::json>},  // the layout file's value as it stands, or null
    {"start_recording", written<r::RecordingStatus>},
    {"stop_recording", written<std::string>},  // the finished recording's RecordingMetadata as compact JSON text
    // Projects, zoom and transcripts
    {"get_recording_storage_status", written<r::DiskSpaceCheck>},
    {"create_recording_project", written<r::RecordingStorageStatus>},
    {"rename_project", written<r::ProjectDocument>},
    {"list_recent_projects", written<std::vector<r::ProjectSummary>>},
    {"get_recovery_project", written<std::optional<r::ProjectSummary>>},
    {"load_project_document", written<r::ProjectDocument>},
    {"set_project_open_state", written<Null>},
    {"save_project_editor_state", written<r::ProjectDocument>},
    {"get_recording_directory", written<std::string>},
    {"set_recording_directory", written<std::string>},
    {"delete_recording", written<Null>},
    {"save_zoom_segments", written<Null>},
    {"load_zoom_segments", written<std::optional<std::vector<r::ZoomSegment>>>},
    {"generate_auto_zoom_plan", written<r::ZoomDocument>},
    {"save_project_transcript", written<r::TranscriptDocument>},
    {"load_project_transcript", written<std::optional<r::TranscriptDocument>>},
    {"project_thumbnail", written<std::string>},             // the thumbnail file's path
    {"project_audio_levels", written<std::vector<double>>},  // peaks along the recording, 0..1
    {"check_project_files", written<r::ProjectFilesReport>},
    {"recover_damaged_project", written<r::ProjectSummary>},  // the project as listed once recovered
    // Windows and the front end
    {"js_log", written<Null>},
    {"start_window_move", written<Null>},
    {"set_project_library_mode", written<Null>},
    {"set_editor_mode", written<Null>},
    {"set_toolbar_mode", written<Null>},
    {"set_fullscreen_mode", written<Null>},
    {"close_window", written<Null>},
    {"open_recording_control_window", written<Null>},
    {"close_recording_control_window", written<Null>},
    {"open_camera_window", written<Null>},
    {"close_camera_window", written<Null>},
    {"open_crop_window", written<Null>},
    {"open_settings_window", written<Null>},
    {"open_transcription_settings", written<Null>},
    {"enter_multiscreen_selection_mode", written<Null>},
    {"exit_multiscreen_selection_mode", written<Null>},
    // Answered by the core
    {"exit_app", written<Null>},
    {"open_logs_folder", written<Null>},
    {"get_client_events_enabled", written<bool>},
    {"set_client_events_enabled", written<Null>},
    {"get_mic_device_name", written<std::string>},
    {"get_mic_level", written<double>},
    {"start_mic_monitor", written<Null>},
    {"stop_mic_monitor", written<Null>},
    {"list_audio_sources", written<r::AudioDeviceList>},
    {"select_audio_source", written<r::AudioDeviceList>},
    {"get_system_audio_level", written<double>},
    {"start_system_audio_monitor", written<Null>},
    {"stop_system_audio_monitor", written<Null>},
    {"stop_window_move", written<Null>},
    {"arm_screen_permission_relaunch", written<Null>},
    {"get_permission_status", written<r::PermissionStatus>},
    {"open_permission_settings", written<Null>},
    {"is_camera_window_open", written<bool>},
    {"path_exists", written<bool>},
    {"get_app_icon", written<std::optional<std::string>>},  // null here: no application icons on this platform
    // Export
    {"render_export_studio_video_cmd", written<std::string>},  // the finished file's path
    {"cancel_export", written<Null>},
    {"open_folder", written<Null>},
    {"drag_export_file", written<Null>},
    {"copy_export_file", written<Null>},
    // Transcription
    {"get_transcription_model_catalog", written<r::TranscriptionModelStatus>},
    {"select_transcription_model", written<r::TranscriptionModelStatus>},
    {"download_transcription_model", written<r::TranscriptionModelStatus>},
    {"delete_transcription_model", written<r::TranscriptionModelStatus>},
    {"transcribe_project", written<r::TranscriptDocument>},
    // Updates
    {"check_for_update", written<r::UpdateCheckResult>},
    {"install_available_update", written<r::UpdateInstallResult>},
};

struct EventPayload {
  std::string_view event;
  TypeFn payload;
};

// Every event the program emits to the front end, with its payload.
constexpr EventPayload events[] = {
    {"recording-started", written<std::string>},   // the new session's recording folder
    {"recording-pause-changed", written<bool>},    // true when now paused
    {"recording-shortcut", written<std::string>},  // "pause_resume" or "stop", pressed anywhere
    {"recording-finalizing", written<Null>},
    {"recording-finalized", written<std::string>},  // the finished recording's project folder
    {"export-started", written<r::ExportStartedPayload>},
    {"export-progress", written<r::ExportProgress>},
    {"export-stage", written<std::string>},  // "rendering", "encoding" or "saving"
    {"export-finished", written<r::ExportFinishedPayload>},
    {"camera-closed", written<Null>},
    {"selection-cancelled", written<Null>},
    {"settings-section-requested", written<std::string>},
    {"transcription-progress", written<r::TranscriptionProgress>},
    {"transcription-model-download-progress", written<r::ModelDownloadProgress>},
    {"transcription-model-download-error", written<r::ModelDownloadErrorPayload>},
    {"transcription-models-changed", written<r::TranscriptionModelStatus>},
    {"update-progress", written<r::UpdateProgress>},
};

struct ArgumentRecord {
  std::string_view name;
  TypeFn accepted;
};

// The records that command arguments name, by the names the command table gives them.
constexpr ArgumentRecord argument_records[] = {
    {json::Record<r::RecordingConfig>::name, accepted<r::RecordingConfig>},
    {json::Record<r::ZoomSegment>::name, accepted<r::ZoomSegment>},
    {json::Record<r::TranscriptDocument>::name, accepted<r::TranscriptDocument>},
    {json::Record<r::ExportStudioRenderRequest>::name, accepted<r::ExportStudioRenderRequest>},
    {json::Record<r::TranscriptionRequest>::name, accepted<r::TranscriptionRequest>},
};

// Whether the page sends this argument as a key of its JSON object (the others come from the call itself).
bool keyed(ArgType type) {
  switch (type) {
    case ArgType::string:
    case ArgType::boolean:
    case ArgType::number:
    case ArgType::any:
    case ArgType::record:
    case ArgType::record_list:
      return true;
    default:
      return false;
  }
}

Result<std::string> argument_type(Declarations& d, std::string_view command, const ArgSpec& arg) {
  switch (arg.type) {
    case ArgType::string:
      return std::string("string");
    case ArgType::boolean:
      return std::string("boolean");
    case ArgType::number:
      return std::string("number");
    case ArgType::any:
      return std::string("unknown");
    default:
      break;
  }
  for (const auto& record : argument_records) {
    if (record.name != arg.record_name) continue;
    const std::string type = record.accepted(d);
    return arg.type == ArgType::record_list ? ts::list_of(type) : type;
  }
  return Error("the argument " + std::string(arg.key) + " of " + std::string(command) + " names the record " +
               std::string(arg.record_name) + ", which the generator does not know");
}

Result<std::string> arguments(Declarations& d, const CommandSpec& spec) {
  std::vector<std::string> members;
  for (const ArgSpec& arg : spec.args) {
    if (!keyed(arg.type)) continue;
    Result<std::string> type = argument_type(d, spec.name, arg);
    if (!type) return std::move(type).error();
    members.push_back(ts::property(arg.key) + (arg.optional ? "?: " + *type + " | null" : ": " + *type));
  }
  if (members.empty()) return std::string("NoArgs");
  return ts::detail::inline_object(members);
}

bool takes_raw_body(const CommandSpec& spec) {
  return std::any_of(spec.args.begin(), spec.args.end(),
                     [](const ArgSpec& arg) { return arg.type == ArgType::raw_request; });
}

constexpr std::string_view preamble =
    R"(// Generated by pv_commands_ts from the program's command table and record declarations; do not edit.
// After changing either, run tools/gen-commands-ts (a test fails while this file is stale).

// A command that reads no keyed argument.
export type NoArgs = Record<string, never>;

// A failure with a stable code, which the page says in the user's language; the message is for the log.
export interface CommandFailure {
  code: string;
  message: string;
}

)";

}  // namespace

Result<std::string> commands_ts() {
  Declarations d;
  std::set<std::string_view> answered;
  for (const auto& answer : answers) {
    if (!find_command(answer.command)) {
      return Error("a result is declared for " + std::string(answer.command) + ", which is not a command");
    }
    if (!answered.insert(answer.command).second) {
      return Error("the result of " + std::string(answer.command) + " is declared twice");
    }
  }

  std::string commands = "// Every command by name: its keyed arguments, its result and what it fails with.\n";
  commands += "export interface Commands {\n";
  std::string names = "export const COMMAND_NAMES = [\n";
  for (const CommandSpec& spec : all_commands()) {
    auto answer =
        std::find_if(std::begin(answers), std::end(answers), [&](const Answer& a) { return a.command == spec.name; });
    if (answer == std::end(answers)) return Error("no result is declared for " + std::string(spec.name));
    Result<std::string> args = arguments(d, spec);
    if (!args) return std::move(args).error();
    const std::string error = spec.fails_with_object ? written<r::UpdaterError>(d) : "string | CommandFailure";
    commands += "  " + std::string(spec.name) + ": {\n    args: " + *args + ";\n";
    if (takes_raw_body(spec)) commands += "    raw: true;\n";
    commands += "    result: " + answer->result(d) + ";\n    error: " + error + ";\n  };\n";
    names += "  " + ts::quoted(spec.name) + ",\n";
  }
  commands += "}\n\nexport type CommandName = keyof Commands;\n\n";
  names += "] as const satisfies readonly (keyof Commands)[];\n\n";

  std::vector<EventPayload> sorted(std::begin(events), std::end(events));
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.event < b.event; });
  std::string event_types = "// Every event the program emits to the front end, with its payload.\n";
  event_types += "export interface ProgramEvents {\n";
  std::string event_names = "export const PROGRAM_EVENT_NAMES = [\n";
  for (const auto& event : sorted) {
    event_types += "  " + ts::quoted(event.event) + ": " + event.payload(d) + ";\n";
    event_names += "  " + ts::quoted(event.event) + ",\n";
  }
  event_types += "}\n\nexport type ProgramEventName = keyof ProgramEvents;\n\n";
  event_names += "] as const satisfies readonly (keyof ProgramEvents)[];\n";

  if (d.conflict()) return Error(*d.conflict());
  return std::string(preamble) + d.text() + commands + event_types + names + event_names;
}

}  // namespace pv::commands
