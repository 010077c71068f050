// The pure rules of the speech engine: the encoder tool's command line, the WAV reader, the segment rules and
// the thread count.

#include <gtest/gtest.h>

#include <cstring>

#include "transcription/prepared_audio.h"
#include "transcription/recognizer_segments.h"
#include "transcription/recognizer_threads.h"
#include "transcription/testing/wav_bytes.h"

namespace pv::transcription {
namespace {

using testing::WavSpec;
using testing::wav_bytes;

std::span<const std::byte> as_bytes(const std::string& s) { return std::as_bytes(std::span(s.data(), s.size())); }

TEST(PreparedAudio, NamesTheTemporaryFileAndTheToolArguments) {
  EXPECT_EQ(prepared_audio_path("/p/proj", 1700000000123456789), "/p/proj/.transcription-1700000000123456789.wav");
  EXPECT_EQ(prepared_audio_path("/p/proj", -5), "/p/proj/.transcription-0.wav");
  EXPECT_EQ(prepare_audio_arguments("/p/proj/raw audio.m4a", "/p/proj/.transcription-7.wav"),
            (std::vector<std::string>{"-y", "-i", "/p/proj/raw audio.m4a", "-vn", "-ar", "16000", "-ac", "1", "-c:a",
                                      "pcm_s16le", "/p/proj/.transcription-7.wav"}));
}

TEST(PreparedAudio, WalksTheChunksToTheSamples) {
  struct Case {
    const char* name;
    WavSpec spec;
    bool prepared;
  };
  const Case cases[] = {
      {"plain", {1, 16000, 16, {-32768, 16384, 0, 32767}, false}, true},
      {"LIST before data", {1, 16000, 16, {-32768, 16384, 0, 32767}, true}, true},
      {"44.1 kHz stereo", {2, 44100, 16, {1, 2, 3, 4}, false}, false},
      {"8 bits", {1, 16000, 8, {1, 2}, false}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = wav_bytes(c.spec);
    auto wav = parse_wav(as_bytes(bytes));
    ASSERT_TRUE(wav) << wav.error().to_string();
    EXPECT_EQ(wav->format.is_prepared(), c.prepared);
    EXPECT_EQ(wav->format.channels, c.spec.channels);
    EXPECT_EQ(wav->format.sample_rate, c.spec.sample_rate);
    EXPECT_EQ(wav->data.size(), c.spec.samples.size() * 2);
    if (!c.prepared) continue;
    auto samples = decode_prepared_samples(wav->data);
    ASSERT_TRUE(samples);
    EXPECT_EQ(*samples, (std::vector<float>{-1.0f, 0.5f, 0.0f, 32767.0f / 32768.0f}));
  }
}

TEST(PreparedAudio, RefusesWhatIsNoWaveFile) {
  const std::string good = wav_bytes({1, 16000, 16, {1, 2}, false});
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  };
  std::string data_first = good;
  std::memcpy(data_first.data() + 12, "junk", 4);  // the fmt chunk renamed
  const Case cases[] = {
      {"empty", "", "not a RIFF WAVE file"},
      {"text", "hello, this is no audio at all", "not a RIFF WAVE file"},
      {"no fmt chunk", data_first, "the data chunk comes before the fmt chunk"},
      {"header only", good.substr(0, 36), "no data chunk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto wav = parse_wav(as_bytes(c.bytes));
    ASSERT_FALSE(wav);
    EXPECT_EQ(wav.error().to_string(), c.error);
  }
  // A data chunk cut inside a sample keeps what is there and the decoder names the torn sample.
  auto torn = parse_wav(as_bytes(good.substr(0, good.size() - 1)));
  ASSERT_TRUE(torn);
  EXPECT_FALSE(decode_prepared_samples(torn->data));
  auto none = parse_wav(as_bytes(wav_bytes({1, 16000, 16, {}, true})));
  ASSERT_TRUE(none);
  EXPECT_TRUE(decode_prepared_samples(none->data)->empty());
}

TEST(RecognizerSegments, KeepNumberAndTimeTheRecognizersSegments) {
  const std::vector<RecognizerSegment> raw = {
      {" hello ", 0, 150},
      {"   \t ", 150, 200},      // blank: uses up no number
      {std::nullopt, 200, 210},  // no text at all
      {"second", -3, 40},        // a start before zero is zero
      {"\xff"
       "bad\xc3",
       50, 20},                      // invalid UTF-8; an end before the start
      {"\u3000全角\u3000", 60, 60},  // Unicode white space; start and end on one tick
  };
  const std::vector<records::TranscriptSegment> expected = {
      {"segment-1", 0, 1500, "hello"},
      {"segment-2", 0, 400, "second"},
      {"segment-3", 500, 510,
       "\uFFFD"
       "bad\uFFFD"},
      {"segment-4", 600, 610, "全角"},
  };
  auto segments = collect_transcript_segments(static_cast<int>(raw.size()),
                                              [&](int index) { return raw.at(static_cast<size_t>(index)); });
  EXPECT_EQ(segments, expected);
  EXPECT_TRUE(collect_transcript_segments(0, [&](int) -> RecognizerSegment {
                ADD_FAILURE();
                return {};
              }).empty());
}

TEST(RecognizerSegments, StayInsideTheAudio) {
  // 13.3 s of audio at 16 kHz.
  const uint64_t audio_ms = audio_length_ms(212'800, 16'000);
  ASSERT_EQ(audio_ms, 13'300u);
  const std::vector<RecognizerSegment> raw = {
      {"inside", 100, 500},          {"closed late", 80, 2454},  // the recogniser's end 11 s after the audio's
      {"up to the end", 1200, 1330}, {"after the end", 1400, 1500},
      {"on the end", 1330, 1330},  // one tick from the end: that tick would pass it
  };
  const std::vector<records::TranscriptSegment> expected = {
      {"segment-1", 1000, 5000, "inside"},          {"segment-2", 800, 13300, "closed late"},
      {"segment-3", 12000, 13300, "up to the end"}, {"segment-4", 13290, 13300, "after the end"},
      {"segment-5", 13290, 13300, "on the end"},
  };
  const auto source = [&](int index) { return raw.at(static_cast<size_t>(index)); };
  EXPECT_EQ(collect_transcript_segments(static_cast<int>(raw.size()), source, audio_ms), expected);
  // Audio shorter than a tick still gives each segment a length inside it.
  const std::vector<records::TranscriptSegment> tiny = {
      {"segment-1", 0, 5, "inside"},        {"segment-2", 0, 5, "closed late"}, {"segment-3", 0, 5, "up to the end"},
      {"segment-4", 0, 5, "after the end"}, {"segment-5", 0, 5, "on the end"},
  };
  EXPECT_EQ(collect_transcript_segments(static_cast<int>(raw.size()), source, 5), tiny);
  EXPECT_EQ(audio_length_ms(100, 0), 0u);
}

TEST(RecognizerSegments, TrimsUnicodeWhiteSpace) {
  EXPECT_EQ(trim_white_space("  en "), "en");
  EXPECT_EQ(trim_white_space("\u00a0\u2003x y\u2028"), "x y");
  EXPECT_EQ(trim_white_space(" \n\t"), "");
  EXPECT_EQ(trim_white_space(""), "");
  EXPECT_EQ(trim_white_space("中文"), "中文");
}

TEST(RecognizerThreads, OneAThreadForEachCoreThisProcessMayRunOnUpToFour) {
  const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {8, 4}, {64, 4}};
  for (const auto& [cores, threads] : cases) EXPECT_EQ(recognizer_threads(cores), threads) << cores << " cores";
}

}  // namespace
}  // namespace pv::transcription
