#include "commands/command_table.h"

#include <algorithm>

namespace pv::commands {

namespace {

using A = ArgType;
constexpr ArgSpec app{"app", A::app};
constexpr ArgSpec window{"window", A::window};
constexpr ArgSpec state{"state", A::recorder_state};
constexpr ArgSpec jobs{"jobs", A::export_jobs};
constexpr ArgSpec raw{"request", A::raw_request};
constexpr ArgSpec str(std::string_view key) { return {key, A::string}; }
constexpr ArgSpec boolean(std::string_view key) { return {key, A::boolean}; }

// Argument lists, in declaration order.
constexpr ArgSpec none[] = {{"", A::app}};  // placeholder element; lists of length 0 use `empty` below
constexpr std::span<const ArgSpec> empty = std::span<const ArgSpec>(none, 0);
constexpr ArgSpec a_app[] = {app};
constexpr ArgSpec a_window[] = {window};
constexpr ArgSpec a_state[] = {state};
constexpr ArgSpec a_app_state[] = {app, state};
constexpr ArgSpec a_app_window[] = {app, window};
constexpr ArgSpec a_js_log[] = {str("level"), str("message")};
constexpr ArgSpec a_path[] = {str("path")};
constexpr ArgSpec a_app_path[] = {app, str("path")};
constexpr ArgSpec a_window_path[] = {window, str("path")};
constexpr ArgSpec a_cancel_export[] = {str("outputPath"), jobs};
constexpr ArgSpec a_app_model[] = {app, str("modelId")};
constexpr ArgSpec a_app_output_dir[] = {app, str("outputDir")};
constexpr ArgSpec a_app_dir_container[] = {app, str("outputDir"), str("container")};
constexpr ArgSpec a_begin_camera[] = {app, str("outputDir"), str("container"), state};
constexpr ArgSpec a_append_chunk[] = {app, raw};
constexpr ArgSpec a_app_project[] = {app, str("projectPath")};
constexpr ArgSpec a_rename[] = {app, str("projectPath"), str("name")};
constexpr ArgSpec a_open_state[] = {app, str("projectPath"), boolean("isOpen")};
constexpr ArgSpec a_editor_state[] = {app, str("projectPath"), {"editorState", A::any}, {"durationSeconds", A::number}};
constexpr ArgSpec a_set_directory[] = {app, str("directory")};
constexpr ArgSpec a_save_zoom[] = {app, str("outputDir"), {"segments", A::record_list, "ZoomSegment"}};
constexpr ArgSpec a_auto_zoom[] = {app, str("outputDir"), {"segments", A::record_list, "ZoomSegment", true}};
constexpr ArgSpec a_save_transcript[] = {app, str("projectPath"), {"document", A::record, "TranscriptDocument"}};
constexpr ArgSpec a_permission[] = {str("permission")};
constexpr ArgSpec a_bundle[] = {str("bundleId")};
constexpr ArgSpec a_start_recording[] = {app, {"config", A::record, "RecordingConfig"}};
constexpr ArgSpec a_multiscreen[] = {
    app, window, boolean("micEnabled"), boolean("audioEnabled"), {"source", A::string, {}, true}};
constexpr ArgSpec a_enabled[] = {boolean("enabled")};
constexpr ArgSpec a_shortcuts[] = {str("pauseResume"), str("stop")};
constexpr ArgSpec a_audio_source[] = {str("kind"), str("name")};
constexpr ArgSpec a_export[] = {app, {"request", A::record, "ExportStudioRenderRequest"}, jobs};
constexpr ArgSpec a_transcribe[] = {app, str("projectPath"), {"request", A::record, "TranscriptionRequest"}};
constexpr ArgSpec a_install_update[] = {app, {"state", A::updater_state}};

constexpr Kind I = Kind::inline_call;
constexpr Kind H = Kind::handler;
constexpr Kind T = Kind::task;

constexpr std::array<CommandSpec, 87> unsorted{{
    // Recording and capture
    {"get_displays", I, empty},
    {"pause_recording", H, a_app_state},
    {"get_recording_shortcuts", H, empty},
    {"set_recording_shortcuts", H, a_shortcuts},
    {"resume_recording", H, a_app_state},
    {"get_recording_status", H, a_state},
    {"get_recording_metadata", H, a_app_output_dir},
    {"load_recording_events", H, a_app_output_dir},
    {"load_frame_events", H, a_app_output_dir},
    {"get_capture_windows", H, empty},
    {"get_window_choice", H, empty},
    {"get_temp_dir", H, empty},
    {"begin_camera_recording", H, a_begin_camera},
    {"append_camera_recording_chunk", H, a_append_chunk},
    {"finalize_camera_recording", H, a_app_dir_container},
    {"discard_camera_recording", H, a_app_dir_container},
    {"load_camera_recording_layout", H, a_app_output_dir},
    {"start_recording", T, a_start_recording},
    {"stop_recording", T, a_app_state},
    // Projects, zoom and transcripts
    {"get_recording_storage_status", H, a_app},
    {"create_recording_project", H, a_app},
    {"rename_project", H, a_rename},
    {"list_recent_projects", H, a_app},
    {"get_recovery_project", H, a_app},
    {"load_project_document", H, a_app_project},
    {"set_project_open_state", H, a_open_state},
    {"save_project_editor_state", T, a_editor_state},  // large: never on the UI thread
    {"get_recording_directory", H, a_app},
    {"set_recording_directory", H, a_set_directory},
    {"delete_recording", H, a_app_path},
    {"save_zoom_segments", T, a_save_zoom},
    {"load_zoom_segments", H, a_app_output_dir},
    {"generate_auto_zoom_plan", T, a_auto_zoom},
    {"save_project_transcript", H, a_save_transcript},
    {"load_project_transcript", H, a_app_project},
    {"project_thumbnail", T, a_app_project},
    {"project_audio_levels", T, a_app_project},
    {"check_project_files", T, a_app_project},
    {"recover_damaged_project", T, a_app_project},
    // Windows and the front end
    {"js_log", I, a_js_log},
    {"start_window_move", H, a_window},
    {"set_project_library_mode", H, a_app},
    {"set_editor_mode", H, a_app},
    {"set_toolbar_mode", H, a_window},
    {"set_fullscreen_mode", H, a_window},
    {"close_window", H, a_window},
    {"open_recording_control_window", T, a_app},
    {"close_recording_control_window", T, a_app},
    {"open_camera_window", T, a_app},
    {"close_camera_window", T, a_app},
    {"open_crop_window", T, a_app},
    {"open_settings_window", T, a_app},
    {"open_transcription_settings", T, a_app},
    {"enter_multiscreen_selection_mode", T, a_multiscreen},
    {"exit_multiscreen_selection_mode", T, a_app},
    // Answered by the core
    {"exit_app", I, a_app_window},
    {"open_logs_folder", H, a_app},
    {"get_client_events_enabled", H, empty},
    {"set_client_events_enabled", T, a_enabled},
    {"get_mic_device_name", T, empty},  // asks the sound server: never on the UI thread
    {"get_mic_level", H, empty},
    {"start_mic_monitor", H, a_app},
    {"stop_mic_monitor", H, empty},
    {"list_audio_sources", T, empty},
    {"select_audio_source", T, a_audio_source},
    {"get_system_audio_level", H, empty},
    {"start_system_audio_monitor", H, empty},
    {"stop_system_audio_monitor", H, empty},
    {"stop_window_move", H, empty},
    {"arm_screen_permission_relaunch", H, empty},
    {"get_permission_status", H, empty},
    {"open_permission_settings", H, a_permission},
    {"is_camera_window_open", H, a_app},
    {"path_exists", H, a_app_path},
    {"get_app_icon", H, a_bundle},
    // Export
    {"render_export_studio_video_cmd", T, a_export},
    {"cancel_export", I, a_cancel_export},
    {"open_folder", I, a_path},
    {"drag_export_file", T, a_window_path},
    {"copy_export_file", T, a_path},
    // Transcription
    {"get_transcription_model_catalog", I, a_app},
    {"select_transcription_model", I, a_app_model},
    {"download_transcription_model", T, a_app_model},
    {"delete_transcription_model", T, a_app_model},
    {"transcribe_project", T, a_transcribe},
    // Updates
    {"check_for_update", T, a_app, true},
    {"install_available_update", T, a_install_update, true},
}};

constexpr auto sorted_table() {
  auto table = unsorted;
  std::sort(table.begin(), table.end(), [](const CommandSpec& a, const CommandSpec& b) { return a.name < b.name; });
  return table;
}

constexpr auto table = sorted_table();

}  // namespace

std::span<const CommandSpec> all_commands() { return table; }

const CommandSpec* find_command(std::string_view name) {
  if (name.size() < shortest_command_name || name.size() > longest_command_name) return nullptr;
  auto it = std::lower_bound(table.begin(), table.end(), name,
                             [](const CommandSpec& spec, std::string_view n) { return spec.name < n; });
  return it != table.end() && it->name == name ? &*it : nullptr;
}

}  // namespace pv::commands
