#include "lib/setup_steps.h"

#include "diagnostics/diagnostic_log.h"
#include "os/session/session_kind.h"

namespace pv::app {

namespace {

using diagnostics::field;
using diagnostics::log_error;
using diagnostics::log_info;
using diagnostics::log_warn;
using diagnostics::target_lib;

void open_diagnostic_log(SetupServices& s) {
  diagnostics::LogOptions options;
  if (s.log_options) {
    options = s.log_options();
  } else {
    options.filter = diagnostics::LogFilter::from_environment();
    options.console_colours = diagnostics::console_colours_from_environment();
  }
  options.log_dir.reset();
  if (s.log_dir) {
    if (auto dir = s.log_dir()) options.log_dir = *dir;  // unresolvable: console only, nothing reported
  }
  auto guard = diagnostics::install_diagnostic_log(std::move(options));
  if (guard && s.keep_log_guard) s.keep_log_guard(std::move(guard));
}

void record_foreground_if_focused(SetupServices& s) {
  if (!s.main_window || !s.note_app_foreground) return;
  auto window = s.main_window();
  if (!window) return;
  auto focused = window->is_focused();
  if (focused && *focused) s.note_app_foreground();  // a failing focus query counts as not focused
}

// A recording-storage.json that cannot be read would otherwise stop every start and leave the user no window
// to fix it from: the default projects folder is granted instead, and the storage commands report the error.
Status grant_recording_roots(SetupServices& s) {
  if (!s.allow_recording_roots) return ok();
  auto granted = s.allow_recording_roots();
  if (granted) return ok();
  if (!granted.error().is(ErrorKind::settings_unreadable) || !s.allow_default_projects_folder) return granted;
  log_error(target_lib,
            "Recording folders unavailable; using the default projects folder: " + granted.error().to_string());
  return s.allow_default_projects_folder();
}

void show_main_window(SetupServices& s) {
  auto window = s.main_window ? s.main_window() : nullptr;
  if (!window) {
    log_error(target_lib, "Window 'main' NOT found in setup");
    return;
  }
  log_info(target_lib, "Window 'main' found successfully");
  if (auto visible = window->is_visible()) {
    log_info(target_lib, std::string("Window 'main' visibility state: ") + (*visible ? "true" : "false"));
  } else {
    log_error(target_lib, "Failed to get window visibility: " + visible.error().to_string());
  }
  if (auto shadow = window->set_shadow(false); !shadow) {
    log_error(target_lib, "Failed to disable window shadow: " + shadow.error().to_string());
  }
  if (auto shown = window->show(); !shown) {
    log_error(target_lib, "Failed to show window: " + shown.error().to_string());
  } else {
    log_info(target_lib, "Explicitly called window.show()");
  }
  if (auto focused = window->focus(); !focused) {
    log_error(target_lib, "Failed to set focus: " + focused.error().to_string());
  }
}

}  // namespace

Status run_setup_steps(SetupServices& s) {
  open_diagnostic_log(s);
  log_info(diagnostics::target_diagnostics, "Starting Pennyvale",
           {field("version", program_version), field("os", platform_name)});
  // The session kind decides how the screen is recorded (X11 grabs or the Wayland screen-cast portal).
  log_info(target_lib, "Desktop session", {field("kind", os::session_kind_name(os::current_session_kind()))});

  std::optional<std::filesystem::path> data_dir;
  if (s.app_data_dir) {
    if (auto dir = s.app_data_dir()) data_dir = *dir;
  }
  if (data_dir) {
    if (s.start_usage_reporting) s.start_usage_reporting(*data_dir);
  } else {
    log_warn(target_lib, "Usage reporting could not initialize its storage");
  }

  record_foreground_if_focused(s);

  PV_TRY_STATUS(grant_recording_roots(s));

  if (s.start_encoder_warmup) s.start_encoder_warmup();

  show_main_window(s);
  return ok();
}

}  // namespace pv::app
