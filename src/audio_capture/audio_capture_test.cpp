#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "audio_capture/audio_capture.h"
#include "audio_capture/wav_writer.h"
#include "common/wav_header.h"
#include "os/fs/fs.h"
#include "os/fs/scoped_temp_dir.h"

namespace fs = std::filesystem;
using namespace pv::audio_capture;

namespace {

struct TempDir : pv::os::ScopedTempDir {
  TempDir() : ScopedTempDir("pv-audio-test") {}
};

std::vector<uint8_t> read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

std::vector<uint8_t> pcm16_stereo_format() {
  // WAVEFORMATEX without extension: PCM, 2 channels, 48000 Hz, 192000 B/s, block 4, 16 bits.
  return {1, 0, 2, 0, 0x80, 0xBB, 0, 0, 0x00, 0xEE, 0x02, 0, 4, 0, 16, 0};
}

}  // namespace

TEST(WavHeader, LayoutsOfTheThreeFormatShapes) {
  struct Case {
    const char* what;
    std::vector<uint8_t> format;
    uint32_t n;
    size_t header;
  };
  auto extensible = pv::os::audio::float_extensible_format(2, 48000, 0x3).bytes;
  std::vector<uint8_t> odd(19, 0);  // an ADPCM-like format with a 1-byte extension
  odd[0] = 2;
  odd[16] = 1;
  Case cases[] = {
      {"pcm", pcm16_stereo_format(), 16, 44}, {"extensible float", extensible, 40, 68}, {"odd", odd, 19, 48}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pv::os::audio::MixFormat f{c.format};
    EXPECT_EQ(wav_format_size(f.format_tag(), f.extension_size()), c.n);
    std::vector<uint8_t> format(c.format.begin(), c.format.begin() + c.n);
    auto h = pv::wav_header(format);
    ASSERT_EQ(h.size(), c.header);
    EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "RIFF");
    EXPECT_EQ(u32_at(h, 4), 0u);
    EXPECT_EQ(std::string(h.begin() + 8, h.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u32_at(h, 16), c.n);
    EXPECT_TRUE(std::equal(format.begin(), format.end(), h.begin() + 20));
    if (c.n % 2) {
      EXPECT_EQ(h[20 + c.n], 0);
    }
    EXPECT_EQ(std::string(h.end() - 8, h.end() - 4), "data");
    EXPECT_EQ(u32_at(h, h.size() - 4), 0u);
  }
  // The extensible float format itself: tag 0xFFFE, cbSize 22, 32 valid bits, the float subformat.
  EXPECT_EQ(extensible[0], 0xFE);
  EXPECT_EQ(extensible[1], 0xFF);
  EXPECT_EQ(extensible[16], 22);
  EXPECT_EQ(extensible[18], 32);
  EXPECT_EQ(extensible[24], 3);
  EXPECT_EQ(extensible[39], 0x71);
}

TEST(WavWriter, FinalisedSizesMatchTheFile) {
  TempDir dir;
  auto path = dir.path / "a.wav";
  auto writer = WavWriter::create(path, pcm16_stereo_format());
  ASSERT_TRUE(writer);
  EXPECT_EQ(writer->data_size_position(), 40u);
  std::vector<uint8_t> samples(400, 7);
  ASSERT_TRUE(writer->write_samples(samples));
  ASSERT_TRUE(writer->write_silence(100));
  ASSERT_TRUE(finalize_wav_header(*writer));
  EXPECT_FALSE(writer->is_open());
  auto bytes = read_bytes(path);
  ASSERT_EQ(bytes.size(), 544u);
  EXPECT_EQ(u32_at(bytes, 4), 544u - 8);
  EXPECT_EQ(u32_at(bytes, 40), 500u);
  EXPECT_EQ(bytes[44], 7);
  EXPECT_EQ(bytes[543], 0);
}

TEST(WavWriter, ZeroFillGoesOutInBoundedPieces) {
  struct Case {
    uint64_t count;
    std::vector<size_t> pieces;
  } cases[] = {{0, {}}, {100, {100}}, {8192, {8192}}, {20000, {8192, 8192, 3616}}};
  for (const auto& c : cases) {
    std::vector<size_t> pieces;
    ASSERT_TRUE(write_zero_bytes(c.count, [&](std::span<const uint8_t> p) {
      EXPECT_TRUE(std::all_of(p.begin(), p.end(), [](uint8_t b) { return b == 0; }));
      pieces.push_back(p.size());
      return pv::ok();
    }));
    EXPECT_EQ(pieces, c.pieces) << c.count;
  }
}

namespace {

// Serves a script of packets; a step may pause or resume the clock, or set the stop flag once it is served.
class ScriptedPackets final : public PacketSource {
public:
  struct Step {
    std::vector<uint8_t> data;  // empty with frames > 0: a data-less packet
    uint32_t frames;
    uint32_t flags = 0;
    int pause = 0;  // +1 pause before serving, -1 resume before serving
    bool stop_after = false;
  };
  ScriptedPackets(std::deque<Step> steps, pv::PauseClock& clock, std::atomic<bool>& stop)
      : steps_(std::move(steps)), clock_(clock), stop_(stop) {}

  pv::Result<uint32_t> next_packet_size() override {
    ++polls;
    return steps_.empty() ? 0u : steps_.front().frames;
  }
  pv::Result<pv::os::audio::Packet> get_buffer() override {
    auto& s = steps_.front();
    if (s.pause > 0) clock_.pause(1000);
    if (s.pause < 0) clock_.resume(2000);
    return pv::os::audio::Packet{s.data.empty() ? nullptr : s.data.data(), s.frames, s.flags};
  }
  pv::Status release_buffer(uint32_t frames) override {
    EXPECT_EQ(frames, steps_.front().frames);
    if (steps_.front().stop_after) stop_.store(true);
    steps_.pop_front();
    return pv::ok();
  }
  int polls = 0;

private:
  std::deque<Step> steps_;
  pv::PauseClock& clock_;
  std::atomic<bool>& stop_;
};

}  // namespace

TEST(AudioCaptureLoop, WritesDataZerosForSilenceAndNothingWhilePaused) {
  TempDir dir;
  auto writer = WavWriter::create(dir.path / "a.wav", pcm16_stereo_format());
  ASSERT_TRUE(writer);
  pv::PauseClock clock;
  std::atomic<bool> stop{false};
  // The stop flag is set after the second packet, yet the packets still queued are drained before the loop ends.
  ScriptedPackets packets({{{1, 2, 3, 4, 5, 6, 7, 8}, 2},
                           {{9, 9, 9, 9}, 1, pv::os::audio::buffer_flag_silent, 0, true},
                           {{}, 3},
                           {{5, 5, 5, 5}, 1, 0, +1},
                           {{6, 6, 6, 6}, 1, 0, -1}},
                          clock, stop);
  ASSERT_TRUE(audio_capture_loop(packets, *writer, 4, stop, clock));
  ASSERT_TRUE(finalize_wav_header(*writer));
  auto bytes = read_bytes(dir.path / "a.wav");
  std::vector<uint8_t> data(bytes.begin() + 44, bytes.end());
  std::vector<uint8_t> expected = {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 6, 6, 6};
  EXPECT_EQ(data, expected);
  EXPECT_EQ(u32_at(bytes, 40), expected.size());
}

TEST(AudioCaptureLoop, ReturnsAtOnceWhenAlreadyStopped) {
  TempDir dir;
  auto writer = WavWriter::create(dir.path / "a.wav", pcm16_stereo_format());
  pv::PauseClock clock;
  std::atomic<bool> stop{true};
  ScriptedPackets packets({{{1, 2, 3, 4}, 1}}, clock, stop);
  ASSERT_TRUE(audio_capture_loop(packets, *writer, 4, stop, clock));
  EXPECT_EQ(packets.polls, 0);
  EXPECT_EQ(writer->data_bytes(), 0u);
}

TEST(AudioCapture, NothingEnabledStartsNothing) {
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto capture = start_audio_capture(false, false, "/nonexistent", stop, std::make_shared<pv::PauseClock>());
  ASSERT_TRUE(capture);
  EXPECT_FALSE(capture->has_value());
  EXPECT_FALSE(stop->load());
}
