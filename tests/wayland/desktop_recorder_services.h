#pragma once
// The program's recorder services on the test desktop, as the recording command uses them, with what the test
// takes the place of: no overlays to close, no usage events, the fixture's projects, the work on the caller's
// thread, and the events the command emits kept by name.

#include <functional>
#include <string>
#include <vector>

#include "projects/projects_env.h"
#include "recording_commands/recording_wiring.h"

namespace pv::testing {

inline recorder::RecorderServices desktop_recorder_services(const projects::ProjectsEnv& env,
                                                            std::vector<std::string>& emitted) {
  recorder::RecorderServices services = recording_commands::platform_recorder_services();
  services.emit = [&emitted](const std::string& name, const nlohmann::json&) -> Status {
    emitted.push_back(name);
    return ok();
  };
  services.close_selection_overlays = [] {};
  services.record_usage_event = [](std::string_view) {};
  services.projects_env = [&env]() -> const projects::ProjectsEnv& { return env; };
  services.run_blocking = [](const std::function<void()>& work) { work(); };
  return services;
}

}  // namespace pv::testing
