#include "audio_capture/audio_clock_correction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <random>

namespace pv::audio_capture {
namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kRate = 48000;
constexpr uint32_t kPacketFrames = 480;  // 10 ms, as the sound server delivers them

struct Simulation {
  double device_ppm = 0;         // how many more frames a real second holds
  double read_delay_max_ms = 0;  // each packet is read up to this late (uniformly), never early
  double seconds = 120;
  double pause_from = -1, pause_seconds = 0;
  double first_read_late_ms = 0;  // the first packet is read this late (a busy machine)
};

struct Outcome {
  ClockCorrectionReport report;
  // Where the newest packet lands in the file (placed from the take's start as the correction gives it, as
  // the mux places it) against when it was truly captured, at the end; and the largest after the take's
  // first 5 s.
  double real_offset_ms = 0;
  double worst_offset_ms = 0;
};

// Feeds a correction the packets of a device whose clock runs `device_ppm` apart from the system's.
Outcome simulate(const Simulation& sim) {
  AudioClockCorrection clock(SampleKind::float32, 2, kRate, 8);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> delay(0, sim.read_delay_max_ms);
  const Clock::time_point t0{};
  const double packet_seconds = kPacketFrames / (kRate * (1 + sim.device_ppm * 1e-6));
  double true_time = 0, paused_time = 0;
  uint64_t written = 0;
  std::vector<std::pair<double, uint64_t>> placed;  // each packet's media time and the frames before it
  Outcome out;
  for (; true_time < sim.seconds; true_time += packet_seconds) {
    if (sim.pause_from >= 0 && true_time >= sim.pause_from && true_time < sim.pause_from + sim.pause_seconds) {
      clock.paused();
      paused_time += packet_seconds;
      continue;
    }
    const double media_time = true_time - paused_time;
    const double late_ms = placed.empty() ? sim.first_read_late_ms : delay(random);
    const double measured = true_time + late_ms / 1000.0;
    placed.emplace_back(media_time, written);
    const auto captured = t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(measured));
    written += clock.plan(kPacketFrames, captured);
  }
  const double start = std::chrono::duration<double>(*clock.take_start() - t0).count();
  for (const auto& [media_time, before] : placed) {
    const double offset_ms = (start + static_cast<double>(before) / kRate - media_time) * 1000.0;
    if (media_time > 5) out.worst_offset_ms = std::max(out.worst_offset_ms, std::abs(offset_ms));
    out.real_offset_ms = offset_ms;
  }
  out.report = clock.report();
  return out;
}

struct DriftCase {
  const char* name;
  Simulation sim;
  uint64_t min_dropped, max_dropped, min_inserted, max_inserted;
};

class ClockDrift : public ::testing::TestWithParam<DriftCase> {};

TEST_P(ClockDrift, KeepsTheWrittenFramesOnTheSystemClock) {
  const DriftCase& c = GetParam();
  Outcome out = simulate(c.sim);
  EXPECT_LE(std::abs(out.real_offset_ms), 2.0) << "at the end";
  EXPECT_LE(out.worst_offset_ms, 3.0) << "during the take";
  EXPECT_GE(out.report.dropped, c.min_dropped);
  EXPECT_LE(out.report.dropped, c.max_dropped);
  EXPECT_GE(out.report.inserted, c.min_inserted);
  EXPECT_LE(out.report.inserted, c.max_inserted);
  EXPECT_NEAR(out.report.drift_ppm, c.sim.device_ppm, 70.0);
}

// 200 ppm over 120 s at 48 kHz is 1,152 frames, 24 ms: what a long take drifts without correction.
INSTANTIATE_TEST_SUITE_P(
    Devices, ClockDrift,
    ::testing::Values(DriftCase{"fast_device", {200, 0}, 1050, 1200, 0, 0},
                      DriftCase{"slow_device", {-200, 0}, 0, 0, 1050, 1200},
                      DriftCase{"fast_device_read_late_by_up_to_8_ms", {200, 8}, 1000, 1600, 0, 100},
                      DriftCase{"accurate_device_read_late_by_up_to_8_ms", {0, 8}, 0, 450, 0, 100},
                      // A first packet read late on a busy machine: the first second finds the true start,
                      // so the file is placed right and nothing is slipped to pull it back.
                      DriftCase{"accurate_device_first_read_late_by_60_ms", {0, 8, 120, -1, 0, 60}, 0, 100, 0, 100},
                      DriftCase{"fast_device_first_read_late_by_60_ms", {200, 8, 120, -1, 0, 60}, 1000, 1600, 0, 100},
                      DriftCase{"accurate_device_read_on_time", {0, 0}, 0, 0, 0, 0},
                      DriftCase{"fast_device_paused_for_20_s", {200, 0, 120, 40, 20}, 850, 1050, 0, 0}),
    [](const ::testing::TestParamInfo<DriftCase>& p) { return std::string(p.param.name); });

// A 1 kHz sine in stereo float frames.
std::vector<uint8_t> sine_packet(uint32_t frames, double phase_frames) {
  std::vector<uint8_t> bytes(size_t{frames} * 8);
  for (uint32_t i = 0; i < frames; ++i) {
    const float v = static_cast<float>(0.8 * std::sin(2 * M_PI * 1000.0 * (phase_frames + i) / kRate));
    std::memcpy(bytes.data() + i * 8, &v, 4);
    std::memcpy(bytes.data() + i * 8 + 4, &v, 4);
  }
  return bytes;
}

float largest_step(std::span<const uint8_t> bytes) {
  float worst = 0, previous = 0;
  for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    float v;
    std::memcpy(&v, bytes.data() + i, 4);
    if (i > 0) worst = std::max(worst, std::abs(v - previous));
    previous = v;
  }
  return worst;
}

TEST(ClockSlip, ABlendedSlipKeepsTheWaveformSmooth) {
  const std::vector<uint8_t> packet = sine_packet(kPacketFrames, 0);
  const float natural = largest_step(packet);
  for (const uint32_t planned : {kPacketFrames - 1, kPacketFrames + 1}) {
    AudioClockCorrection clock(SampleKind::float32, 2, kRate, 8);
    std::span<const uint8_t> out = clock.apply(packet, planned);
    ASSERT_EQ(out.size(), size_t{planned} * 8);
    // Squeezed by a sixty-fourth at most: a lost sample would step half as far again.
    EXPECT_LE(largest_step(out), natural * 1.03f) << planned << " frames: a slip must not click";
    // Both channels stay equal, and the frames away from the slip are the packet's own.
    for (size_t i = 0; i < out.size(); i += 8) ASSERT_EQ(std::memcmp(out.data() + i, out.data() + i + 4, 4), 0);
    EXPECT_EQ(std::memcmp(out.data(), packet.data(), 100 * 8), 0);
    EXPECT_EQ(std::memcmp(out.data() + out.size() - 100 * 8, packet.data() + packet.size() - 100 * 8, 100 * 8), 0);
  }
}

TEST(ClockSlip, SixteenBitFramesAreResampledPerChannel) {
  // Two channels, a ramp up and a ramp down: (0, 0), (300, -300), (600, -600), (900, -900).
  std::vector<int16_t> samples = {0, 0, 300, -300, 600, -600, 900, -900};
  std::vector<uint8_t> bytes(samples.size() * 2);
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  AudioClockCorrection clock(SampleKind::int16, 2, kRate, 4);
  struct Case {
    uint32_t planned;
    std::vector<int16_t> expected;
  } cases[] = {{3, {0, 0, 450, -450, 900, -900}},
               {5, {0, 0, 225, -225, 450, -450, 675, -675, 900, -900}},
               {4, {0, 0, 300, -300, 600, -600, 900, -900}}};
  for (const Case& c : cases) {
    std::span<const uint8_t> out = clock.apply(bytes, c.planned);
    std::vector<int16_t> got(out.size() / 2);
    std::memcpy(got.data(), out.data(), out.size());
    EXPECT_EQ(got, c.expected) << c.planned;
  }
}

TEST(ClockSlip, TheSummaryNamesTheSourceAndTheCorrection) {
  ClockCorrectionReport r;
  r.frames_written = 28800000;
  r.stream_seconds = 600;
  r.dropped = 5760;
  r.drift_ppm = 200;
  r.offset_ms = 0.4;
  EXPECT_EQ(clock_correction_summary("system audio", r),
            "system audio clock: 28800000 frames over 600.0 s of stream, 0 inserted and 5760 dropped to keep "
            "to the system clock (the device ran +200 ppm apart from it), offset at the end +0.4 ms");
}

}  // namespace
}  // namespace pv::audio_capture
