// The devices a recording takes sound from, against the test services' sound server: each test makes a null
// sink with a microphone that hears it (as a plugged-in headset adds both), plays tones into it and into the
// server's default devices, and checks which tone the meter shows and the recording holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "audio_capture/audio_capture.h"
#include "audio_capture/level_meter.h"
#include "media/log_capture.h"
#include "media/sound_fixtures.h"
#include "media/wav_reader.h"
#include "os/fs/scoped_temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace pv::audio_capture;
using pv::testing::TestSoundDevices;
using pv::testing::Tone;
using pv::testing::wait_data_flows;

namespace {

struct TempDir : pv::os::ScopedTempDir {
  TempDir() : ScopedTempDir("pv-audio-sources-it") {}
};

// Frequencies no other test plays, so a tone found is this file's.
constexpr int kHeadsetHz = 1450;
constexpr int kDefaultMicHz = 1850;

// Reads the meter every 50 ms, as the toolbar does, until `done` holds for a reading; the readings go to `seen`.
template <class Done>
bool read_meter_until(LevelMeter& meter, std::chrono::seconds limit, std::vector<float>& seen, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    seen.push_back(meter.level());
    if (done(seen.back())) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

std::string readings(const std::vector<float>& seen) {
  std::string out;
  for (size_t i = seen.size() > 20 ? seen.size() - 20 : 0; i < seen.size(); ++i) out += std::to_string(seen[i]) + " ";
  return out;
}

}  // namespace

TEST(AudioSourcesIt, TheMeterRestsInSilenceAndRisesToTheTonesLevel) {
  TempDir dir;
  TestSoundDevices headset("pv_meter", "Meter Headset");
  ASSERT_TRUE(headset.loaded());
  // The headset's microphone and the output's own sound: the same tone reaches both meters.
  struct Case {
    const AudioSource& source;
    std::string chosen;
    std::string metered;
  } cases[] = {{microphone_source, headset.source(), headset.source()},
               {system_audio_source, headset.sink(), headset.sink() + ".monitor"}};
  std::vector<std::unique_ptr<LevelMeter>> meters;
  for (const auto& c : cases) {
    auto meter = LevelMeter::start(c.source, c.chosen);
    ASSERT_TRUE(meter) << meter.error().to_string();
    meters.push_back(std::move(*meter));
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].metered);
    std::vector<float> seen;
    ASSERT_TRUE(read_meter_until(*meters[i], 20s, seen, [&](float) { return !meters[i]->source_name().empty(); }));
    EXPECT_EQ(meters[i]->source_name(), cases[i].metered);
    // Nothing plays into the test's own sink yet.
    seen.clear();
    read_meter_until(*meters[i], 1s, seen, [](float) { return false; });
    EXPECT_LT(*std::max_element(seen.begin(), seen.end()), 0.05f) << readings(seen);
  }

  Tone tone(dir.path, headset.sink(), kHeadsetHz);
  ASSERT_TRUE(tone.wait_playing(20s));
  // A tone at half of full scale peaks at -6 dBFS: 0.9 on the meter's scale.
  const float expected = meter_level(static_cast<float>(Tone::kAmplitude));
  EXPECT_NEAR(expected, 0.9f, 0.005f);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].metered);
    std::vector<float> seen;
    EXPECT_TRUE(read_meter_until(*meters[i], 20s, seen, [&](float l) { return l > expected - 0.05f; }))
        << readings(seen);
    // While it plays, every reading shows it (a read between two peaks repeats the last one).
    seen.clear();
    read_meter_until(*meters[i], 1s, seen, [](float) { return false; });
    for (float l : seen) EXPECT_NEAR(l, expected, 0.05f) << readings(seen);
  }
}

TEST(AudioSourcesIt, TheMeterScaleRunsFromSixtyDecibelsBelowFullScaleToFullScale) {
  struct Case {
    float peak, level;
  } cases[] = {{0.0f, 0.0f},     {0.0005f, 0.0f}, {0.001f, 0.0f}, {0.01f, 1.0f / 3},
               {0.1f, 2.0f / 3}, {1.0f, 1.0f},    {2.0f, 1.0f},   {-1.0f, 0.0f}};
  for (const auto& c : cases) EXPECT_NEAR(meter_level(c.peak), c.level, 1e-4) << c.peak;
}

TEST(AudioSourcesIt, TheRecordingTakesTheChosenMicrophoneAndTheDefaultWhenItIsGone) {
  TempDir dir;
  TestSoundDevices headset("pv_take", "Take Headset");
  ASSERT_TRUE(headset.loaded());
  Tone headset_tone(dir.path, headset.sink(), kHeadsetHz);
  Tone default_tone(dir.path, "micfeed", kDefaultMicHz);
  ASSERT_TRUE(headset_tone.wait_playing(20s));
  ASSERT_TRUE(default_tone.wait_playing(20s));

  struct Case {
    std::string chosen;
    int heard_hz, unheard_hz;
    std::string log_line;
  } cases[] = {
      {headset.source(), kHeadsetHz, kDefaultMicHz, "info microphone source: " + headset.source()},
      {"pv_unplugged_headset", kDefaultMicHz, kHeadsetHz, "info microphone source: mic"},
      {"", kDefaultMicHz, kHeadsetHz, "info microphone source: mic"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    const fs::path folder = dir.path / ("take-" + std::to_string(&c - cases));
    fs::create_directories(folder);
    pv::testing::LogCapture log;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto capture = start_audio_capture(false, true, folder, stop, std::make_shared<pv::PauseClock>(), {c.chosen, ""});
    ASSERT_TRUE(capture) << capture.error().to_string();
    ASSERT_TRUE(capture->has_value());
    EXPECT_TRUE(wait_data_flows(folder / "raw_audio.wav", 20s));
    std::this_thread::sleep_for(1500ms);
    stop->store(true);
    ASSERT_TRUE(join_audio_capture(std::move(**capture)));
    EXPECT_TRUE(log.contains(c.log_line));
    EXPECT_EQ(log.count_containing("is not available, so the default one is used"),
              c.chosen == "pv_unplugged_headset" ? 1u : 0u);

    auto wav = pv::testing::read_wav(folder / "raw_audio.wav");
    ASSERT_TRUE(wav);
    auto span = wav->tone_span(c.heard_hz, Tone::kAmplitude);
    ASSERT_TRUE(span) << "no " << c.heard_hz << " Hz tone in the take";
    EXPECT_NEAR(wav->tone_level(c.heard_hz, span->begin, span->end), Tone::kAmplitude, Tone::kAmplitude * 0.1);
    EXPECT_LT(wav->tone_level(c.unheard_hz, span->begin, span->end), Tone::kAmplitude * 0.02);
  }
}
