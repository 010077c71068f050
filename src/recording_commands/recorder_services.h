#pragma once
// What the recording commands need of the application around them: the display and window lists, the
// events to the webviews, the selection overlays, usage events, the project library's environment and the
// runtime's blocking pool. The recording wiring fills it from the shell; tests fill it with fakes.
//
// Every member may be called from any thread.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "records/recording.h"
#include "projects/projects_env.h"
#include "recorder/recording_session.h"

namespace pv::recorder {

struct RecorderServices {
  StreamStarters streams;
  StopServices stop;
  std::function<Result<std::vector<records::DisplayInfo>>()> list_displays;
  std::function<Result<std::vector<records::WindowInfo>>()> list_windows;
  // The main display's size for the status answers, read afresh at each call; when unset it comes from
  // list_displays. The recording controls poll the status, so the application answers it over a connection
  // kept for the calling thread.
  std::function<std::pair<uint32_t, uint32_t>()> primary_display_size;
  // Sends the event to every webview.
  std::function<Status(const std::string& event, const nlohmann::json& payload)> emit;
  // Closes every window whose label begins with "overlay_monitor_"; failures are ignored.
  std::function<void()> close_selection_overlays;
  std::function<void(std::string_view name)> record_usage_event;
  std::function<const projects::ProjectsEnv&()> projects_env;
  // The sound devices the user picked, read at each start (unset: the defaults).
  std::function<audio_capture::ChosenSources()> chosen_audio_sources;
  // Runs the work on the blocking pool and waits for it (inline in tests).
  std::function<void(const std::function<void()>& work)> run_blocking;
  std::chrono::milliseconds first_frame_timeout = first_frame_wait;
  // How long the selection overlays get to disappear before capture begins.
  std::chrono::milliseconds overlay_settle{100};
};

}  // namespace pv::recorder
