// Runs against the private sound server of the test services (sinks "speaker" and "micfeed", source "mic").
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "media/sound_fixtures.h"
#include "os/audio/audio.h"

using namespace pv::os::audio;

TEST(OsAudio, DefaultEndpointsAreTheMicAndTheSpeakerMonitor) {
  auto enumerator = DeviceEnumerator::create();
  ASSERT_TRUE(enumerator) << enumerator.error().to_string();
  auto mic = (*enumerator)->default_audio_endpoint(DataFlow::capture, Role::console);
  ASSERT_TRUE(mic) << mic.error().to_string();
  EXPECT_EQ((*mic)->source_name(), "mic");

  auto other = DeviceEnumerator::create();
  ASSERT_TRUE(other);
  auto speaker = (*other)->default_audio_endpoint(DataFlow::render, Role::multimedia);
  ASSERT_TRUE(speaker) << speaker.error().to_string();
  EXPECT_EQ((*speaker)->source_name(), "speaker.monitor");
}

TEST(OsAudio, DevicesAreListedByDescriptionDefaultFirstAndOpenedByName) {
  pv::testing::TestSoundDevices headset("pv_os_audio", "Test Headset");
  ASSERT_TRUE(headset.loaded());
  auto enumerator = DeviceEnumerator::create();
  ASSERT_TRUE(enumerator) << enumerator.error().to_string();
  auto find = [](const std::vector<Endpoint>& list, const std::string& name) {
    return std::find_if(list.begin(), list.end(), [&](const Endpoint& e) { return e.name == name; });
  };

  auto inputs = (*enumerator)->endpoints(DataFlow::capture);
  ASSERT_TRUE(inputs) << inputs.error().to_string();
  ASSERT_FALSE(inputs->empty());
  EXPECT_EQ(inputs->front().name, "mic");
  EXPECT_TRUE(inputs->front().is_default);
  auto test_mic = find(*inputs, headset.source());
  ASSERT_NE(test_mic, inputs->end());
  EXPECT_EQ(test_mic->description, "Test Headset Microphone");
  EXPECT_FALSE(test_mic->is_default);
  // What the outputs play is offered with the outputs, not as a microphone.
  for (const auto& e : *inputs) EXPECT_FALSE(e.name.ends_with(".monitor")) << e.name;

  auto outputs = (*enumerator)->endpoints(DataFlow::render);
  ASSERT_TRUE(outputs) << outputs.error().to_string();
  ASSERT_FALSE(outputs->empty());
  EXPECT_EQ(outputs->front().name, "speaker");
  EXPECT_TRUE(outputs->front().is_default);
  auto test_sink = find(*outputs, headset.sink());
  ASSERT_NE(test_sink, outputs->end());
  EXPECT_EQ(test_sink->description, "Test Headset");
  EXPECT_EQ(std::count_if(outputs->begin(), outputs->end(), [](const Endpoint& e) { return e.is_default; }), 1);

  struct Case {
    DataFlow flow;
    std::string name;
    std::string recorded;  // the source a stream on it records; empty: none, with this error
    std::string error;
  } cases[] = {
      {DataFlow::capture, headset.source(), headset.source(), ""},
      {DataFlow::render, headset.sink(), headset.sink() + ".monitor", ""},
      {DataFlow::capture, "pv_no_such_source", "", "no audio input device named pv_no_such_source"},
      {DataFlow::render, "pv_no_such_sink", "", "no audio output device named pv_no_such_sink"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto other = DeviceEnumerator::create();  // a connection holds at most one device
    ASSERT_TRUE(other);
    auto device = (*other)->audio_endpoint(c.flow, c.name);
    if (c.recorded.empty()) {
      ASSERT_FALSE(device);
      EXPECT_EQ(device.error().to_string(), c.error);
    } else {
      ASSERT_TRUE(device) << device.error().to_string();
      EXPECT_EQ((*device)->source_name(), c.recorded);
    }
  }
}

TEST(OsAudio, LoopbackDeliversWholeFloatFrames) {
  auto enumerator = DeviceEnumerator::create();
  ASSERT_TRUE(enumerator);
  auto device = (*enumerator)->default_audio_endpoint(DataFlow::render, Role::multimedia);
  ASSERT_TRUE(device);
  auto client = (*device)->activate();
  ASSERT_TRUE(client);
  auto format = (*client)->mix_format();
  ASSERT_TRUE(format);
  EXPECT_EQ(format->bytes.size(), 40u);
  EXPECT_EQ(format->format_tag(), wave_format_extensible);
  EXPECT_EQ(format->extension_size(), 22);
  EXPECT_EQ(format->block_align(), format->channels() * 4);

  EXPECT_FALSE((*client)->initialize(0, 1'000'000, 0, *format));  // an output device needs loopback
  ASSERT_TRUE((*client)->initialize(stream_flag_loopback, 1'000'000, 0, *format));
  auto capture = (*client)->capture_client();
  ASSERT_TRUE(capture);
  ASSERT_TRUE((*client)->start());
  // Reads until real data has flowed for a while. A null sink feeds its monitor late at first; the time
  // before its first data comes out as silence, so the frames always add up to the time since the start.
  uint64_t frames = 0, data_frames = 0;
  auto started = std::chrono::steady_clock::now();
  auto until = started + std::chrono::seconds(4);
  while (std::chrono::steady_clock::now() < until && data_frames < format->sample_rate() / 2) {
    auto size = (*capture)->next_packet_size();
    ASSERT_TRUE(size) << size.error().to_string();
    if (*size == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    auto packet = (*capture)->get_buffer();
    ASSERT_TRUE(packet);
    frames += packet->frames;
    if (packet->data) data_frames += packet->frames;
    ASSERT_TRUE((*capture)->release_buffer(packet->frames));
  }
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_TRUE((*client)->stop());
  EXPECT_GE(data_frames, format->sample_rate() / 2);
  EXPECT_NEAR(double(frames) / format->sample_rate(), elapsed, 0.1);
}

TEST(OsAudio, NoServerFailsQuickly) {
  setenv("PULSE_SERVER", "unix:/nonexistent/socket", 1);
  auto start = std::chrono::steady_clock::now();
  auto enumerator = DeviceEnumerator::create();
  EXPECT_FALSE(enumerator);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}
