#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "export/tools/click_track.h"
#include "os/fs/scoped_temp_dir.h"

namespace fs = std::filesystem;
using namespace pv::export_tools;

namespace {

struct Wav {
  std::string bytes;
  uint32_t u32(size_t at) const {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  }
  uint16_t u16(size_t at) const {
    uint16_t v;
    std::memcpy(&v, bytes.data() + at, 2);
    return v;
  }
  size_t samples() const { return (bytes.size() - 44) / 2; }
  int16_t sample(size_t k) const {
    int16_t v;
    std::memcpy(&v, bytes.data() + 44 + 2 * k, 2);
    return v;
  }
};

Wav written(const std::vector<PlacedClick>& clicks, double output_seconds) {
  pv::os::ScopedTempDir dir("pv-click-track");
  auto path = dir.path / "composited.temp.clicks.wav";
  pv::Status s = write_click_track(path, clicks, click_sample_count(output_seconds, false));
  EXPECT_TRUE(s) << (s ? "" : s.error().to_string());
  std::ifstream in(path, std::ios::binary);
  return {std::string(std::istreambuf_iterator<char>(in), {})};
}

}  // namespace

TEST(ClickTrack, OneLeftClickInAThreeSecondExport) {
  Wav wav = written({{1.0, ClickSoundKind::left}}, 3.0);
  ASSERT_EQ(wav.bytes.size(), 288'044u);
  EXPECT_EQ(wav.bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.u32(4), 288'036u);
  EXPECT_EQ(wav.bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(wav.u32(16), 16u);
  EXPECT_EQ(wav.u16(20), 1u);
  EXPECT_EQ(wav.u16(22), 1u);
  EXPECT_EQ(wav.u32(24), 48'000u);
  EXPECT_EQ(wav.u32(28), 96'000u);
  EXPECT_EQ(wav.u16(32), 2u);
  EXPECT_EQ(wav.u16(34), 16u);
  EXPECT_EQ(wav.bytes.substr(36, 4), "data");
  EXPECT_EQ(wav.u32(40), 288'000u);

  for (size_t k = 0; k <= 48'000; ++k) ASSERT_EQ(wav.sample(k), 0) << k;
  struct Case {
    size_t k;
    int16_t value;
  } cases[] = {{48'001, 957}, {48'002, 1885}, {48'010, 5826}, {48'046, -6073}, {50'639, 98}, {50'640, 110}};
  for (const auto& c : cases) EXPECT_EQ(wav.sample(c.k), c.value) << c.k;
  int16_t lowest = 0;
  size_t lowest_at = 0;
  for (size_t k = 0; k < wav.samples(); ++k) {
    if (wav.sample(k) < lowest) lowest = wav.sample(k), lowest_at = k;
  }
  EXPECT_EQ(lowest, -6073);
  EXPECT_EQ(lowest_at, 48'046u);
  for (size_t k = 50'641; k < wav.samples(); ++k) ASSERT_EQ(wav.sample(k), 0) << k;
}

TEST(ClickTrack, RightClickSoundsLower) {
  Wav wav = written({{1.0, ClickSoundKind::right}}, 3.0);
  EXPECT_EQ(wav.sample(48'001), 594);
  EXPECT_EQ(wav.sample(48'002), 1181);
  EXPECT_EQ(wav.sample(48'010), 4888);
  int16_t lowest = 0;
  size_t lowest_at = 0;
  for (size_t k = 0; k < wav.samples(); ++k) {
    if (wav.sample(k) < lowest) lowest = wav.sample(k), lowest_at = k;
  }
  EXPECT_EQ(lowest, -5837);
  EXPECT_EQ(lowest_at, 48'074u);
}

TEST(ClickTrack, OverlappingClicksAddAndClip) {
  std::vector<PlacedClick> six(6, PlacedClick{0.5, ClickSoundKind::left});
  Wav wav = written(six, 1.0);
  int16_t high = 0, low = 0;
  for (size_t k = 0; k < wav.samples(); ++k) {
    high = std::max(high, wav.sample(k));
    low = std::min(low, wav.sample(k));
  }
  EXPECT_EQ(high, 27851);
  EXPECT_EQ(low, -27851);
  Wav two = written({{0.5, ClickSoundKind::left}, {0.51, ClickSoundKind::left}}, 1.0);
  Wav one = written({{0.5, ClickSoundKind::left}}, 1.0);
  Wav other = written({{0.51, ClickSoundKind::left}}, 1.0);
  size_t k = 24'000 + 600;  // 12.5 ms after the first click, 2.5 ms after the second
  EXPECT_NEAR(two.sample(k), one.sample(k) + other.sample(k), 1);
}

TEST(ClickTrack, SampleCounts) {
  struct Case {
    double seconds;
    bool empty;
    uint64_t samples;
  } cases[] = {{3.0, false, 144'000},          {0.05, false, 4'800},      {0.0, false, 4'800},
               {-1.0, false, 4'800},           {7.00001, false, 336'001}, {123.0, true, 4'800},
               {1e9, false, max_click_samples}};
  for (const auto& c : cases) EXPECT_EQ(click_sample_count(c.seconds, c.empty), c.samples) << c.seconds;
  EXPECT_EQ(36 + 2 * max_click_samples, 0xFFFF'FFFFull - 1);
  EXPECT_EQ(written({{0.01, ClickSoundKind::left}}, 0.05).bytes.size(), 44u + 2 * 4'800);
}

TEST(ClickTrack, UnwritableFileGivesTheSystemText) {
  pv::Status s = write_click_track("/nonexistent-folder/x.clicks.wav", {}, 10);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().to_string(), "No such file or directory");
}
