#include "recording_commands/audio_source_wiring.h"

#include <spdlog/spdlog.h>

#include <memory>

#include "commands/dispatcher.h"
#include "json/json.h"
#include "recording_commands/audio_sources.h"

namespace pv::recording_commands {
namespace {

using commands::CommandContext;
using commands::Outcome;

Outcome reply(const Result<records::AudioDeviceList>& result) {
  return result ? Outcome::success_text(json::to_compact(*result)) : Outcome::failure(result.error().to_string());
}

std::string& chosen_name(records::AudioSourceChoice& choice, const audio_capture::AudioSource& source) {
  return &source == &audio_capture::microphone_source ? choice.microphone : choice.system_audio;
}

// The description of the microphone a recording would take.
std::string microphone_name() {
  auto devices = list_audio_devices(load_audio_source_choice(audio_source_choice_file()));
  if (devices) {
    for (const auto& d : devices->microphones) {
      if (d.chosen) return d.description;
    }
  }
  return default_microphone_name;
}

Result<records::AudioDeviceList> select(AudioLevelMonitors& monitors, const std::string& kind,
                                        const std::string& name) {
  PV_TRY(const audio_capture::AudioSource* source, audio_source_of_kind(kind));
  const auto file = audio_source_choice_file();
  records::AudioSourceChoice choice = load_audio_source_choice(file);
  chosen_name(choice, *source) = name;
  PV_TRY_STATUS(save_audio_source_choice(file, choice));
  spdlog::info("The {} chosen is now {}", source->start_label, name.empty() ? "the default" : name);
  if (Status restarted = monitors.restart_if_running(*source, name); !restarted) {
    spdlog::warn("The {} level meter did not restart: {}", source->start_label, restarted.error().to_string());
  }
  return list_audio_devices(choice);
}

void register_meter(commands::Dispatcher& d, const std::shared_ptr<AudioLevelMonitors>& monitors,
                    const audio_capture::AudioSource& source, const char* start, const char* stop, const char* level) {
  d.set_operation(start, [monitors, &source](CommandContext&) {
    records::AudioSourceChoice choice = load_audio_source_choice(audio_source_choice_file());
    return Outcome::from(monitors->start(source, chosen_name(choice, source)));
  });
  d.set_operation(stop, [monitors, &source](CommandContext&) {
    monitors->stop(source);
    return Outcome::success();
  });
  d.set_operation(level, [monitors, &source](CommandContext&) {
    return Outcome::success(static_cast<double>(monitors->level(source)));
  });
}

}  // namespace

void register_audio_source_commands(commands::Dispatcher& d) {
  // Lives as long as the dispatcher's operations: the meters stop when the application's commands go.
  auto monitors = std::make_shared<AudioLevelMonitors>();
  d.set_operation("list_audio_sources", [](CommandContext&) {
    return reply(list_audio_devices(load_audio_source_choice(audio_source_choice_file())));
  });
  d.set_operation("select_audio_source", [monitors](CommandContext& c) {
    return reply(select(*monitors, c.args.string("kind"), c.args.string("name")));
  });
  d.set_operation("get_mic_device_name", [](CommandContext&) { return Outcome::success(microphone_name()); });
  register_meter(d, monitors, audio_capture::microphone_source, "start_mic_monitor", "stop_mic_monitor",
                 "get_mic_level");
  register_meter(d, monitors, audio_capture::system_audio_source, "start_system_audio_monitor",
                 "stop_system_audio_monitor", "get_system_audio_level");
}

}  // namespace pv::recording_commands
