#include "transcription/recognizer_segments.h"

#include <algorithm>

#include "common/utf8.h"
#include "ffmpeg/encoder_probe.h"

namespace pv::transcription {

namespace {

// Decodes the code point at `at` of valid UTF-8 and its length in bytes.
char32_t code_point_at(std::string_view text, size_t at, size_t& length) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(at);
  if (c < 0x80) return length = 1, c;
  length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  char32_t point = c & (0x7F >> length);
  for (size_t k = 1; k < length && at + k < text.size(); ++k) point = (point << 6) | (byte(at + k) & 0x3F);
  return point;
}

}  // namespace

std::string trim_white_space(std::string_view text) {
  size_t begin = 0;
  size_t end = 0;  // one past the last byte that is not white space
  bool seen = false;
  for (size_t at = 0, length = 0; at < text.size(); at += length) {
    if (is_white_space(code_point_at(text, at, length))) continue;
    if (!seen) begin = at, seen = true;
    end = std::min(text.size(), at + length);
  }
  return seen ? std::string(text.substr(begin, end - begin)) : std::string();
}

std::optional<records::TranscriptSegment> next_transcript_segment(SegmentCursor& cursor, const SegmentSource& source) {
  while (cursor.index < cursor.count) {
    RecognizerSegment segment = source(cursor.index++);
    if (!segment.text) continue;
    std::string text = trim_white_space(ffmpeg::lossy_utf8(*segment.text));
    if (text.empty()) continue;
    ++cursor.kept;
    const int64_t t0 = std::max<int64_t>(segment.t0, 0);
    const int64_t t1 = std::max(segment.t1, t0);
    records::TranscriptSegment out;
    out.id = "segment-" + std::to_string(cursor.kept);
    out.start_ms = static_cast<uint64_t>(t0) * recognizer_tick_ms;
    out.end_ms = static_cast<uint64_t>(t1) * recognizer_tick_ms;
    // A segment the recogniser closed where it opened keeps its words as one tick: a transcript with an
    // empty segment would be refused when it is read back.
    if (out.end_ms <= out.start_ms) out.end_ms = out.start_ms + recognizer_tick_ms;
    if (cursor.audio_ms != unknown_audio_ms && cursor.audio_ms > 0) {
      out.end_ms = std::min(out.end_ms, cursor.audio_ms);
      out.start_ms = std::min(out.start_ms, out.end_ms - std::min(out.end_ms, recognizer_tick_ms));
    }
    out.text = std::move(text);
    return out;
  }
  return std::nullopt;
}

uint64_t audio_length_ms(uint64_t samples, uint32_t sample_rate) {
  return sample_rate == 0 ? 0 : samples * 1000 / sample_rate;
}

std::vector<records::TranscriptSegment> collect_transcript_segments(int count, const SegmentSource& source,
                                                                    uint64_t audio_ms) {
  std::vector<records::TranscriptSegment> segments;
  SegmentCursor cursor{0, count, 0, audio_ms};
  while (auto segment = next_transcript_segment(cursor, source)) segments.push_back(std::move(*segment));
  return segments;
}

}  // namespace pv::transcription
