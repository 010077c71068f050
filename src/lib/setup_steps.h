#pragma once
// The setup hook's steps, in their order, over the few services they need. The shell-facing hook
// (setup.h) fills the services from the application; tests fill them with fakes.
//
// Runs once, on the main thread, before the event loop: nothing else runs meanwhile.

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "common/error.h"
#include "diagnostics/diagnostic_log.h"

namespace pv::app {

inline constexpr std::string_view program_version = "0.1.51";
// The platform the start line names.
inline constexpr std::string_view platform_name = "linux";

// The operations of the main window that the hook uses; each fails with the shell's text.
class SetupWindow {
public:
  virtual ~SetupWindow() = default;
  virtual Result<bool> is_focused() = 0;
  virtual Result<bool> is_visible() = 0;
  virtual Status set_shadow(bool on) = 0;
  virtual Status show() = 0;
  virtual Status focus() = 0;
};

struct SetupServices {
  // The log folder and the application data folder; a failure means the folder cannot be resolved.
  std::function<Result<std::filesystem::path>()> log_dir;
  std::function<Result<std::filesystem::path>()> app_data_dir;
  // Keeps the log writer's guard in managed state (only when none is kept yet).
  std::function<void(diagnostics::LogWriterGuard)> keep_log_guard;
  // The window labelled "main", or nullptr.
  std::function<std::unique_ptr<SetupWindow>()> main_window;
  // Usage reporting: start it with the data folder, and the foreground rule (true when it recorded).
  std::function<void(const std::filesystem::path&)> start_usage_reporting;
  std::function<bool()> note_app_foreground;
  // Grants the asset protocol every recording root; and the default projects folder alone, for when the
  // roots cannot be determined.
  std::function<Status()> allow_recording_roots;
  std::function<Status()> allow_default_projects_folder;
  // Starts the encoder warm-up on a detached thread (nothing waits for it).
  std::function<void()> start_encoder_warmup;
  // The filter and console colours; by default from the environment (PENNYVALE_LOG, NO_COLOR).
  std::function<diagnostics::LogOptions()> log_options;
};

// Fails only when the asset protocol refuses a grant (the program then does not start).
Status run_setup_steps(SetupServices& services);

}  // namespace pv::app
