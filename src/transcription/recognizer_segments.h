#pragma once
// How the recogniser's segments become transcript segments: text decoded as UTF-8 (invalid bytes become
// U+FFFD) and trimmed, blank ones dropped without using up a number, ids "segment-1", "segment-2", ... and
// times from the recogniser's 10 ms ticks, kept inside the audio (the recogniser can close a segment seconds
// after the audio ends). Pure; any thread.

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/transcript.h"

namespace pv::transcription {

// One recogniser tick, in milliseconds.
inline constexpr uint64_t recognizer_tick_ms = 10;

// A segment as the recogniser reports it: its raw text (none when it has none) and its bounds in ticks.
struct RecognizerSegment {
  std::optional<std::string> text;
  int64_t t0 = 0;
  int64_t t1 = 0;
};

// Reads the recogniser's segment at an index (0 up to the count).
using SegmentSource = std::function<RecognizerSegment(int index)>;

// A length for audio whose end is not known: nothing is clamped.
inline constexpr uint64_t unknown_audio_ms = std::numeric_limits<uint64_t>::max();

// The walk over the recogniser's segments: the next index to read, the count of segments kept, and the
// audio's length in milliseconds.
struct SegmentCursor {
  int index = 0;
  int count = 0;
  int kept = 0;
  uint64_t audio_ms = unknown_audio_ms;
};

// The audio's length of a count of samples at a rate, in whole milliseconds.
uint64_t audio_length_ms(uint64_t samples, uint32_t sample_rate);

// The text with leading and trailing Unicode white space removed.
std::string trim_white_space(std::string_view text);

// The next kept segment, or none when the recogniser has no more. A segment that ends after the audio ends
// there; one that starts at or after the end keeps its words as the audio's last tick.
std::optional<records::TranscriptSegment> next_transcript_segment(SegmentCursor& cursor, const SegmentSource& source);

// Every kept segment, in the recogniser's order.
std::vector<records::TranscriptSegment> collect_transcript_segments(int count, const SegmentSource& source,
                                                                    uint64_t audio_ms = unknown_audio_ms);

}  // namespace pv::transcription
