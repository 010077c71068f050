#pragma once
// Sound for tests against the test services' sound server: a tone played into a sink, and devices a test
// makes for itself (a null sink, with a capture source that hears it) and removes when it ends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/process/process.h"

namespace pv::testing {

// Plays a generated sine tone into a sink until the object goes away. The sinks are shared with other tests
// running at the same time (some play tones of their own into them), so each test tone has a frequency only
// its file uses and is judged by the energy at that frequency.
class Tone {
public:
  // Long enough to outlast any test on a loaded machine; the player is killed when this goes.
  static constexpr int kFileSeconds = 60;
  static constexpr double kAmplitude = 0.5;

  Tone(const std::filesystem::path& dir, const std::string& sink, int hz, double amplitude = kAmplitude)
      : client_name_("pv-tone-" + std::to_string(::getpid()) + "-" + sink + "-" + std::to_string(hz)) {
    auto file = dir / ("tone" + std::to_string(hz) + "-" + sink + ".wav");
    auto made = os::run({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", file.string(), "synth",
                         std::to_string(kFileSeconds), "sine", std::to_string(hz), "vol", std::to_string(amplitude)});
    EXPECT_TRUE(made && made->status.success());
    os::SpawnOptions options;
    options.argv = {"paplay", "-d", sink, "--client-name=" + client_name_, file.string()};
    auto child = os::ChildProcess::spawn(std::move(options));
    EXPECT_TRUE(child) << child.error().to_string();
    if (child) child_.emplace(std::move(*child));
  }

  // Waits until the sound server has the player's stream, so the tone is in the sink from then on.
  bool wait_playing(std::chrono::seconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const std::string wanted = "application.name = \"" + client_name_ + "\"";
    do {
      auto listed = os::run({"pactl", "list", "sink-inputs"});
      if (listed && listed->stdout_text.find(wanted) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }

private:
  std::string client_name_;
  std::optional<os::ChildProcess> child_;  // killed and reaped when dropped
};

// Waits until a capture file holds more than its header: the source's first data has arrived.
inline bool wait_data_flows(const std::filesystem::path& file, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  do {
    std::error_code ec;
    if (std::filesystem::file_size(file, ec) > 68 && !ec) return true;  // 68: the extensible float header
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

// A null sink of the test's own ("{prefix}_{pid}_sink", with the description given) and an input source that
// hears what is played into it ("{prefix}_{pid}_mic", described "{description} Microphone"), as a plugged-in
// headset adds both; unloaded by their module numbers when the object goes.
class TestSoundDevices {
public:
  TestSoundDevices(const std::string& prefix, const std::string& description)
      : sink_(prefix + "_" + std::to_string(::getpid()) + "_sink"),
        source_(prefix + "_" + std::to_string(::getpid()) + "_mic"),
        description_(description) {
    load({"module-null-sink", "sink_name=" + sink_, "sink_properties=" + described(description)});
    load({"module-remap-source", "source_name=" + source_, "master=" + sink_ + ".monitor",
          "source_properties=" + described(description + " Microphone")});
  }
  ~TestSoundDevices() {
    for (auto it = modules_.rbegin(); it != modules_.rend(); ++it) (void)os::run({"pactl", "unload-module", *it});
  }
  TestSoundDevices(const TestSoundDevices&) = delete;
  TestSoundDevices& operator=(const TestSoundDevices&) = delete;

  const std::string& sink() const { return sink_; }
  const std::string& source() const { return source_; }
  std::string source_description() const { return description_ + " Microphone"; }
  bool loaded() const { return modules_.size() == 2; }

private:
  // A device's description as a module's property list, quoted as the server's module arguments take a value
  // with spaces: the whole list in single quotes, the value in double ones.
  static std::string described(const std::string& text) { return "'device.description=\"" + text + "\"'"; }

  void load(std::vector<std::string> args) {
    args.insert(args.begin(), {"pactl", "load-module"});
    auto loaded = os::run(args);
    ASSERT_TRUE(loaded && loaded->status.success()) << (loaded ? loaded->stderr_text : loaded.error().to_string());
    std::string index = loaded->stdout_text;
    while (!index.empty() && (index.back() == '\n' || index.back() == ' ')) index.pop_back();
    modules_.push_back(index);
  }

  std::string sink_, source_, description_;
  std::vector<std::string> modules_;
};

}  // namespace pv::testing
