#include "recording_commands/audio_sources.h"

#include <utility>

#include "common/guarded.h"
#include "json/json.h"
#include "os/audio/audio.h"
#include "os/fs/fs.h"

namespace pv::recording_commands {
namespace {

// The choice file is a few dozen bytes; anything larger is not ours.
constexpr size_t choice_file_limit = 64 << 10;

// The endpoints of one direction as the toolbar lists them, `chosen` on the device a recording would take.
std::vector<records::AudioDevice> devices_of(const std::vector<os::audio::Endpoint>& endpoints,
                                             const std::string& picked) {
  std::vector<records::AudioDevice> out;
  bool picked_listed = false;
  for (const auto& e : endpoints) picked_listed = picked_listed || e.name == picked;
  for (const auto& e : endpoints) {
    const bool chosen = picked_listed ? e.name == picked : e.is_default;
    out.push_back({e.name, e.description, e.is_default, chosen});
  }
  return out;
}

}  // namespace

std::filesystem::path audio_source_choice_file() { return os::app_data_dir() / "audio-sources.json"; }

records::AudioSourceChoice load_audio_source_choice(const std::filesystem::path& file) {
  auto text = os::read_file(file, choice_file_limit);
  if (!text) return {};
  auto saved = json::from_text<records::AudioSourceChoice>(*text);
  return saved ? *saved : records::AudioSourceChoice{};
}

Status save_audio_source_choice(const std::filesystem::path& file, const records::AudioSourceChoice& choice) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (Status written = os::write_file_durably(file, json::to_compact(choice)); !written) {
    return std::move(written).error().context("Failed to save the chosen sound devices");
  }
  return ok();
}

audio_capture::ChosenSources chosen_sources(const records::AudioSourceChoice& choice) {
  return {choice.microphone, choice.system_audio};
}

Result<const audio_capture::AudioSource*> audio_source_of_kind(const std::string& kind) {
  if (kind == "microphone") return &audio_capture::microphone_source;
  if (kind == "system_audio") return &audio_capture::system_audio_source;
  return Error("Unknown audio source: " + kind);
}

Result<records::AudioDeviceList> list_audio_devices(const records::AudioSourceChoice& choice) {
  PV_TRY(auto enumerator, os::audio::DeviceEnumerator::create());
  PV_TRY(auto microphones, enumerator->endpoints(os::audio::DataFlow::capture));
  PV_TRY(auto outputs, enumerator->endpoints(os::audio::DataFlow::render));
  return records::AudioDeviceList{devices_of(microphones, choice.microphone), devices_of(outputs, choice.system_audio)};
}

std::unique_ptr<audio_capture::LevelMeter>& AudioLevelMonitors::slot(const audio_capture::AudioSource& source) {
  return &source == &audio_capture::microphone_source ? microphone_ : system_audio_;
}

// Where no thread can be had, the meter ends here, as it did before it had one.
void AudioLevelMonitors::retire(std::unique_ptr<audio_capture::LevelMeter> meter) {
  if (!meter) return;
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<audio_capture::LevelMeter> ending(std::move(meter));
  auto thread = spawn_thread("level meter end", [ending = std::move(ending), done]() mutable {
    ending.reset();
    done->store(true);
  });
  if (!thread) return;
  std::lock_guard lock(ending_mutex_);
  std::erase_if(ending_, [](const Ending& e) { return e.done->load(); });
  ending_.push_back(Ending{std::move(done), std::move(*thread)});
}

Status AudioLevelMonitors::start(const audio_capture::AudioSource& source, const std::string& chosen) {
  PV_TRY(auto meter, audio_capture::LevelMeter::start(source, chosen));
  std::unique_ptr<audio_capture::LevelMeter> replaced;
  {
    std::lock_guard lock(mutex_);
    replaced = std::exchange(slot(source), std::move(meter));
  }
  retire(std::move(replaced));
  return ok();
}

Status AudioLevelMonitors::restart_if_running(const audio_capture::AudioSource& source, const std::string& chosen) {
  {
    std::lock_guard lock(mutex_);
    if (!slot(source)) return ok();
  }
  return start(source, chosen);
}

void AudioLevelMonitors::stop(const audio_capture::AudioSource& source) {
  std::unique_ptr<audio_capture::LevelMeter> stopped;
  {
    std::lock_guard lock(mutex_);
    stopped = std::move(slot(source));
  }
  retire(std::move(stopped));
}

float AudioLevelMonitors::level(const audio_capture::AudioSource& source) {
  std::lock_guard lock(mutex_);
  auto& meter = slot(source);
  return meter ? meter->level() : 0.0f;
}

}  // namespace pv::recording_commands
