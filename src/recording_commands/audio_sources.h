#pragma once
// The microphone and the output (system audio) a recording takes: the devices the sound server offers, the
// user's saved choice, and the live level of each for the toolbar's meters.
//
// Threads: the file functions and list_audio_devices from any thread (the listing waits for the sound
// server: never on the user-interface thread); AudioLevelMonitors from any thread.

#include <filesystem>
#include <memory>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio_capture/audio_source.h"
#include "audio_capture/level_meter.h"
#include "common/error.h"
#include "records/audio_devices.h"

namespace pv::recording_commands {

// The program's name for the default microphone where the sound server cannot say (the page shows it in the
// interface's language).
inline constexpr const char* default_microphone_name = "Default Microphone";

// audio-sources.json in the application's data folder.
std::filesystem::path audio_source_choice_file();
// The saved choice; the defaults (empty names) for a missing or unreadable file.
records::AudioSourceChoice load_audio_source_choice(const std::filesystem::path& file);
Status save_audio_source_choice(const std::filesystem::path& file, const records::AudioSourceChoice& choice);
audio_capture::ChosenSources chosen_sources(const records::AudioSourceChoice& choice);

// The source named by a command's kind text: "microphone" or "system_audio"; fails with
// "Unknown audio source: {}" for anything else.
Result<const audio_capture::AudioSource*> audio_source_of_kind(const std::string& kind);

// Both lists from the sound server, with `chosen` set on what a recording with this choice takes.
Result<records::AudioDeviceList> list_audio_devices(const records::AudioSourceChoice& choice);

// At most one meter per source, started and stopped as the toolbar's switches turn on and off. A meter that
// is stopped or replaced ends on a thread of its own: its end waits for the sound server (up to its time-out
// when the server hangs), and the switches are answered on the user-interface thread. The destructor waits
// for the meters still ending.
class AudioLevelMonitors {
public:
  // Meters the chosen device of the source, replacing a meter it had.
  Status start(const audio_capture::AudioSource& source, const std::string& chosen);
  // Meters the new choice when the source's meter runs; nothing otherwise.
  Status restart_if_running(const audio_capture::AudioSource& source, const std::string& chosen);
  void stop(const audio_capture::AudioSource& source);
  // The source's level (LevelMeter::level), 0 while it is not metered.
  float level(const audio_capture::AudioSource& source);

private:
  std::unique_ptr<audio_capture::LevelMeter>& slot(const audio_capture::AudioSource& source);
  void retire(std::unique_ptr<audio_capture::LevelMeter> meter);

  struct Ending {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };
  std::mutex ending_mutex_;
  std::vector<Ending> ending_;  // guarded by ending_mutex_

  std::mutex mutex_;
  std::unique_ptr<audio_capture::LevelMeter> microphone_;    // guarded by mutex_
  std::unique_ptr<audio_capture::LevelMeter> system_audio_;  // guarded by mutex_
};

}  // namespace pv::recording_commands
