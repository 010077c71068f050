// The sound devices' commands through the real dispatcher, against the test services' sound server, with a
// headset the test plugs in (a null sink with a microphone that hears it) and a private data folder.
#include "recording_commands/audio_source_wiring.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "commands/dispatcher.h"
#include "commands/test_invoke.h"
#include "json/json.h"
#include "media/sound_fixtures.h"
#include "os/fs/fs.h"
#include "os/fs/scoped_temp_dir.h"
#include "os/shell/app.h"
#include "recording_commands/audio_sources.h"
#include "runtime/runtime.h"

namespace pv::recording_commands {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

class AudioSourceWiring : public ::testing::Test {
protected:
  void SetUp() override {
    const char* saved = std::getenv("XDG_DATA_HOME");
    saved_data_home_ = saved ? saved : "";
    setenv("XDG_DATA_HOME", data_.path.c_str(), 1);
    register_audio_source_commands(dispatcher_);
  }
  void TearDown() override { setenv("XDG_DATA_HOME", saved_data_home_.c_str(), 1); }

  // "ok <json>" or "err <json>".
  std::string call(const std::string& name, shell::Json args = shell::Json::object()) {
    return commands::testing::invoke_and_wait(dispatcher_, runtime_, name, std::move(args));
  }
  records::AudioDeviceList list_from(const std::string& reply) {
    EXPECT_EQ(reply.rfind("ok ", 0), 0u) << reply;
    auto list = json::from_text<records::AudioDeviceList>(reply.substr(3));
    EXPECT_TRUE(list) << reply;
    return list ? *list : records::AudioDeviceList{};
  }
  static std::string chosen(const std::vector<records::AudioDevice>& devices) {
    std::string names;
    for (const auto& d : devices) {
      if (d.chosen) names += (names.empty() ? "" : ",") + d.name;
    }
    return names;
  }
  float mic_level() { return std::stof(call("get_mic_level").substr(3)); }

  os::ScopedTempDir data_{"pv-audio-wiring"};
  std::string saved_data_home_;
  shell::App app_;
  runtime::Runtime runtime_{{.workers = 1, .blocking_threads = 1}};
  commands::Dispatcher dispatcher_{app_, runtime_, {typeid(void), typeid(void), typeid(void)}};
};

TEST_F(AudioSourceWiring, TheChosenDevicesAreListedSavedAndNamed) {
  testing::TestSoundDevices headset("pv_wiring", "Wiring Headset");
  ASSERT_TRUE(headset.loaded());
  // Nothing chosen yet: the defaults are what a recording takes.
  auto list = list_from(call("list_audio_sources"));
  EXPECT_EQ(chosen(list.microphones), "mic");
  EXPECT_EQ(chosen(list.outputs), "speaker");
  EXPECT_EQ(call("get_mic_device_name"), "ok \"" + list.microphones.front().description + "\"");

  struct Case {
    std::string kind, name, microphone, output;
  } cases[] = {
      {"microphone", headset.source(), headset.source(), "speaker"},
      {"system_audio", headset.sink(), headset.source(), headset.sink()},
      // A device unplugged since it was picked: the defaults again, and the choice stays for its return.
      {"microphone", "pv_unplugged_headset", "mic", headset.sink()},
      {"microphone", headset.source(), headset.source(), headset.sink()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind + " " + c.name);
    auto answered = list_from(call("select_audio_source", {{"kind", c.kind}, {"name", c.name}}));
    EXPECT_EQ(chosen(answered.microphones), c.microphone);
    EXPECT_EQ(chosen(answered.outputs), c.output);
    EXPECT_EQ(list_from(call("list_audio_sources")), answered);
  }
  // Kept for the next run: in the data folder, in its written form.
  auto saved = os::read_file(os::app_data_dir() / "audio-sources.json");
  ASSERT_TRUE(saved) << saved.error().to_string();
  EXPECT_EQ(*saved, "{\"microphone\":\"" + headset.source() + "\",\"system_audio\":\"" + headset.sink() + "\"}");
  EXPECT_EQ(call("get_mic_device_name"), "ok \"Wiring Headset Microphone\"");
  EXPECT_EQ(call("select_audio_source", {{"kind", "speakers"}, {"name", ""}}),
            "err \"Unknown audio source: speakers\"");
}

TEST_F(AudioSourceWiring, TheMicrophoneMeterHearsTheChosenMicrophone) {
  testing::TestSoundDevices headset("pv_wiring_meter", "Meter Wiring Headset");
  ASSERT_TRUE(headset.loaded());
  EXPECT_EQ(call("get_mic_level"), "ok 0.0");  // not metered
  list_from(call("select_audio_source", {{"kind", "microphone"}, {"name", headset.source()}}));
  EXPECT_EQ(call("start_mic_monitor"), "ok null");
  testing::Tone tone(data_.path, headset.sink(), 1450);
  ASSERT_TRUE(tone.wait_playing(20s));
  float level = 0;
  for (auto deadline = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < deadline;) {
    level = mic_level();
    if (level > 0.85f) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_NEAR(level, audio_capture::meter_level(0.5f), 0.05f);
  EXPECT_EQ(call("stop_mic_monitor"), "ok null");
  EXPECT_EQ(call("get_mic_level"), "ok 0.0");
}

}  // namespace
}  // namespace pv::recording_commands
