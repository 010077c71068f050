#pragma once
// The two kinds of source a recording takes sound from, and the device of each that the user chose.
//
// Threads: open_chosen_device runs on the thread that owns the enumerator (see os/audio/audio.h).

#include <memory>
#include <string>

#include "common/error.h"
#include "common/recording_files.h"
#include "os/audio/audio.h"

namespace pv::audio_capture {

// Everything that differs between the two sources.
struct AudioSource {
  const char* file_name;
  const char* start_label;  // in start errors and logs
  const char* join_label;   // when joining
  os::audio::DataFlow flow;
  os::audio::Role first_role, second_role;
  uint32_t stream_flags;
};

inline constexpr AudioSource system_audio_source{recording_files::system_audio,
                                                 "system audio",
                                                 "system audio",
                                                 os::audio::DataFlow::render,
                                                 os::audio::Role::multimedia,
                                                 os::audio::Role::console,
                                                 os::audio::stream_flag_loopback};
inline constexpr AudioSource microphone_source{recording_files::microphone_audio,
                                               "microphone",
                                               "microphone",
                                               os::audio::DataFlow::capture,
                                               os::audio::Role::console,
                                               os::audio::Role::multimedia,
                                               0};

// The devices the user picked, by their server names (an input source for the microphone, an output for the
// system audio); empty: the server's default.
struct ChosenSources {
  std::string microphone;
  std::string system_audio;
};

// The chosen device of the source, or the default one when none was chosen or the chosen one is gone (a
// device unplugged since it was picked); the fallback is logged, and a recording goes on with the default
// rather than without sound.
Result<std::unique_ptr<os::audio::Device>> open_chosen_device(os::audio::DeviceEnumerator& enumerator,
                                                              const AudioSource& source, const std::string& chosen);

}  // namespace pv::audio_capture
