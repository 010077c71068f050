#pragma once
// The encoder tool's error output in words a user can read: each line without ffmpeg's "[component @
// 0x55d0...]" prefix and without a leading "{input path}: ", repeated lines once, joined by "; ".
//
// Threads: pure.

#include <string>
#include <string_view>

namespace pv::ffmpeg {

// "moov atom not found; Invalid data found when processing input" from the tool's standard error; "" when it
// said nothing. Invalid UTF-8 becomes U+FFFD.
std::string tool_error_summary(std::string_view stderr_text);

}  // namespace pv::ffmpeg
