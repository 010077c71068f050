#include "windows/window_commands.h"

#include "commands/dispatcher.h"
#include "windows/main_window_modes.h"
#include "windows/recording_controls.h"
#include "windows/secondary_windows.h"
#include "windows/selection_mode.h"
#include "windows/shell_window_system.h"

namespace pv::windows {

namespace {

using commands::CommandContext;
using commands::Outcome;

// An operation on the program's windows, answered null or with its error text.
template <class F>
commands::Operation on_windows(F operation) {
  return [operation](CommandContext& c) {
    ShellWindowSystem ws(c.app);
    return Outcome::from(operation(ws, c));
  };
}

}  // namespace

void register_window_commands(commands::Dispatcher& d) {
  const WindowLog log = diagnostic_window_log();

  // The calling window's own shape and moves.
  d.set_operation("set_toolbar_mode", on_windows([](WindowSystem& ws, CommandContext& c) {
                    return set_toolbar_mode(ws, c.window_label());
                  }));
  d.set_operation("set_fullscreen_mode", on_windows([](WindowSystem& ws, CommandContext& c) {
                    return set_fullscreen_mode(ws, c.window_label());
                  }));
  d.set_operation("start_window_move", on_windows([](WindowSystem& ws, CommandContext& c) {
                    return start_window_move(ws, c.window_label());
                  }));
  d.set_operation("close_window",
                  on_windows([](WindowSystem& ws, CommandContext& c) { return close_window(ws, c.window_label()); }));

  // The main window's, whoever asks.
  d.set_operation("set_project_library_mode",
                  on_windows([](WindowSystem& ws, CommandContext&) { return set_project_library_mode(ws); }));
  d.set_operation("set_editor_mode",
                  on_windows([log](WindowSystem& ws, CommandContext&) { return set_editor_mode(ws, log); }));

  d.set_operation("open_recording_control_window",
                  on_windows([log](WindowSystem& ws, CommandContext&) { return show_recording_controls(ws, log); }));
  d.set_operation("close_recording_control_window",
                  on_windows([](WindowSystem& ws, CommandContext&) { return close_recording_controls(ws); }));
  d.set_operation("open_camera_window",
                  on_windows([](WindowSystem& ws, CommandContext&) { return open_camera_window(ws); }));
  d.set_operation("close_camera_window",
                  on_windows([](WindowSystem& ws, CommandContext&) { return close_camera_window(ws); }));
  d.set_operation("open_crop_window",
                  on_windows([](WindowSystem& ws, CommandContext&) { return open_crop_window(ws); }));
  d.set_operation("open_settings_window", on_windows([](WindowSystem& ws, CommandContext&) {
                    return open_settings_section(ws, std::nullopt);
                  }));
  d.set_operation("open_transcription_settings", on_windows([](WindowSystem& ws, CommandContext&) {
                    return open_settings_section(ws, std::string(transcription_section));
                  }));
  d.set_operation("enter_multiscreen_selection_mode", on_windows([log](WindowSystem& ws, CommandContext& c) {
                    SelectionRequest request;
                    request.mic_enabled = c.args.boolean("micEnabled");
                    request.audio_enabled = c.args.boolean("audioEnabled");
                    if (c.args.has("source") && c.args.json("source").is_string()) {
                      request.source = c.args.string("source");
                    }
                    return enter_multiscreen_selection_mode(ws, log, c.window_label(), request);
                  }));
  d.set_operation("exit_multiscreen_selection_mode", on_windows([log](WindowSystem& ws, CommandContext&) {
                    return exit_multiscreen_selection_mode(ws, log);
                  }));
}

}  // namespace pv::windows
