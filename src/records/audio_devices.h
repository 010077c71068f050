#pragma once
// Records of the sound devices a recording can take: the lists the toolbar offers and the user's saved choice.
// Read and written through json/json.h.

#include <string>
#include <tuple>
#include <vector>

#include "json/record.h"

namespace pv::records {

// One device as the toolbar offers it.
struct AudioDevice {
  std::string name;         // the sound server's name, which select_audio_source takes
  std::string description;  // what the user knows it by
  bool is_default = false;  // the sound server's default of its kind
  bool chosen = false;      // what a recording takes: the device picked while it is there, else the default
  bool operator==(const AudioDevice&) const = default;
};

// The microphones (input sources) and outputs (whose sound is the system audio), each default first.
struct AudioDeviceList {
  std::vector<AudioDevice> microphones;
  std::vector<AudioDevice> outputs;
  bool operator==(const AudioDeviceList&) const = default;
};

// The devices picked, by their server names; empty: the default.
struct AudioSourceChoice {
  std::string microphone;
  std::string system_audio;
  bool operator==(const AudioSourceChoice&) const = default;
};

}  // namespace pv::records

namespace pv::json {

template <>
struct Record<records::AudioDevice> {
  using T = records::AudioDevice;
  static constexpr std::string_view name = "AudioDevice";
  static constexpr auto fields = std::tuple{required("name", &T::name), required("description", &T::description),
                                            required("is_default", &T::is_default), required("chosen", &T::chosen)};
};

template <>
struct Record<records::AudioDeviceList> {
  using T = records::AudioDeviceList;
  static constexpr std::string_view name = "AudioDeviceList";
  static constexpr auto fields = std::tuple{required("microphones", &T::microphones), required("outputs", &T::outputs)};
};

template <>
struct Record<records::AudioSourceChoice> {
  using T = records::AudioSourceChoice;
  static constexpr std::string_view name = "AudioSourceChoice";
  static constexpr auto fields =
      std::tuple{defaulted("microphone", &T::microphone), defaulted("system_audio", &T::system_audio)};
};

}  // namespace pv::json
