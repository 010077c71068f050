#include "common/wav_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pv {
namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian helpers for writing the expected bytes out by hand.
void append_u16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void append_u32(Bytes& out, uint32_t v) {
  append_u16(out, static_cast<uint16_t>(v));
  append_u16(out, static_cast<uint16_t>(v >> 16));
}
void append_tag(Bytes& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

TEST(WavHeader, PcmFormatBytesForCommonShapes) {
  struct Case {
    const char* name;
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
    uint32_t byte_rate;
    uint16_t block_align;
  };
  const Case cases[] = {
      {"mono 16-bit 48 kHz (the click track)", 1, 48000, 16, 96000, 2},
      {"mono 16-bit 16 kHz (speech recognition input)", 1, 16000, 16, 32000, 2},
      {"stereo 16-bit 44.1 kHz", 2, 44100, 16, 176400, 4},
      {"stereo 24-bit 96 kHz", 2, 96000, 24, 576000, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes expected;
    append_u16(expected, 1);
    append_u16(expected, c.channels);
    append_u32(expected, c.rate);
    append_u32(expected, c.byte_rate);
    append_u16(expected, c.block_align);
    append_u16(expected, c.bits);
    const auto format = pcm_wav_format(c.channels, c.rate, c.bits);
    EXPECT_EQ(Bytes(format.begin(), format.end()), expected);
  }
}

TEST(WavHeader, LaysOutTheChunksWithTheGivenSizes) {
  struct Case {
    const char* name;
    Bytes format;
    uint32_t riff_size;
    uint32_t data_size;
  };
  const auto pcm = pcm_wav_format(1, 48000, 16);
  const Case cases[] = {
      {"sizes left 0 for patching", Bytes(pcm.begin(), pcm.end()), 0, 0},
      {"sizes given", Bytes(pcm.begin(), pcm.end()), 36 + 9600, 9600},
      {"largest sizes", Bytes(pcm.begin(), pcm.end()), 0xFFFFFFFFu, 0xFFFFFFFFu},
      {"odd format length gets a pad byte", Bytes{2, 0, 1, 0, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 4, 0, 1, 0, 7}, 5, 6},
      {"no format bytes", Bytes{}, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes expected;
    append_tag(expected, "RIFF");
    append_u32(expected, c.riff_size);
    append_tag(expected, "WAVE");
    append_tag(expected, "fmt ");
    append_u32(expected, static_cast<uint32_t>(c.format.size()));
    expected.insert(expected.end(), c.format.begin(), c.format.end());
    if (c.format.size() % 2) expected.push_back(0);
    append_tag(expected, "data");
    append_u32(expected, c.data_size);
    EXPECT_EQ(wav_header(c.format, c.riff_size, c.data_size), expected);
  }
}

TEST(WavHeader, CompleteHeaderCountsEverythingAfterTheRiffSize) {
  struct Case {
    const char* name;
    size_t format_size;
    uint32_t data_size;
    uint32_t riff_size;
  };
  // The RIFF size is the file's length less 8: "WAVE", the fmt chunk (8 + n + pad) and the data chunk (8 + data).
  const Case cases[] = {
      {"plain PCM, no samples", 16, 0, 36},
      {"plain PCM, one second of 48 kHz mono 16-bit", 16, 96000, 36 + 96000},
      {"extensible format", 40, 100, 4 + 48 + 8 + 100},
      {"odd format", 19, 10, 4 + 28 + 8 + 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes format(c.format_size, 0);
    const Bytes h = complete_wav_header(format, c.data_size);
    EXPECT_EQ(h, wav_header(format, c.riff_size, c.data_size));
    EXPECT_EQ(h.size() - 8 + c.data_size, c.riff_size);
  }
}

}  // namespace
}  // namespace pv
