#pragma once
// Base64 with the standard alphabet, read strictly: canonical "=" padding required, no white space, and the
// unused low bits of the last character must be zero, so one text has exactly one meaning.
//
// Threads: pure function.

#include <string>
#include <string_view>

#include "common/error.h"

namespace pv::export_studio {

// The bytes, or the reason: "Invalid symbol 32, offset 4.", "Invalid padding", "Invalid last symbol 66, offset 2.",
// "Invalid input length".
Result<std::string> decode_base64_strict(std::string_view text);

}  // namespace pv::export_studio
