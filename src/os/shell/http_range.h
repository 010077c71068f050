#pragma once
// HTTP byte ranges for file replies: video seeking asks for "bytes=START-END" and expects 206 replies.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pv::shell {

struct ByteRange {
  uint64_t start = 0;
  uint64_t length = 0;  // bytes from start
};

enum class RangeOutcome { whole, partial, unsatisfiable };

struct RangeDecision {
  RangeOutcome outcome = RangeOutcome::whole;
  ByteRange range;  // the bytes to send (the whole file for `whole`)
  // "bytes 0-99/1000" for partial replies, "bytes */1000" for unsatisfiable ones.
  [[nodiscard]] std::string content_range(uint64_t file_size) const;
};

// Decides the reply for a Range header (absent, or one range of the forms a-b, a-, -n) on a file of the given
// size. Several ranges, or a header that does not parse, are answered with the whole file, as HTTP allows.
// max_open_length caps an open-ended range ("bytes=a-") so one reply never holds a whole recording.
RangeDecision decide_range(std::optional<std::string_view> header, uint64_t file_size,
                           uint64_t max_open_length = UINT64_MAX);

}  // namespace pv::shell
