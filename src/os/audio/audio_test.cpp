// Runs against the private sound server of the test services (sinks "speaker" and "micfeed", source "mic").
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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
  uint64_t frames = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (std::chrono::steady_clock::now() < until) {
    auto size = (*capture)->next_packet_size();
    ASSERT_TRUE(size) << size.error().to_string();
    if (*size == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    auto packet = (*capture)->get_buffer();
    ASSERT_TRUE(packet);
    frames += packet->frames;
    ASSERT_TRUE((*capture)->release_buffer(packet->frames));
  }
  EXPECT_TRUE((*client)->stop());
  // A null sink's monitor runs in real time even with nothing playing: about half a second of frames.
  EXPECT_GT(frames, format->sample_rate() / 4);
  EXPECT_LT(frames, format->sample_rate());
}

TEST(OsAudio, NoServerFailsQuickly) {
  setenv("PULSE_SERVER", "unix:/nonexistent/socket", 1);
  auto start = std::chrono::steady_clock::now();
  auto enumerator = DeviceEnumerator::create();
  EXPECT_FALSE(enumerator);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}
