#pragma once
// Strict standard base64 (RFC 4648 alphabet "A-Z a-z 0-9 + /"): only the canonical form decodes, so one byte
// string has exactly one accepted text. Refused: white space or any other symbol, a length that is not a
// multiple of four, missing, misplaced or extra "=" padding, and non-zero bits after the last byte.
// Pure functions: any thread.

#include <string>
#include <string_view>

#include "common/error.h"

namespace pv {

// The decoded bytes, or a text naming what is wrong: "Invalid symbol 33, offset 4.", "Invalid input length.",
// "Invalid padding.", "Invalid last symbol 66, offset 3." (symbols as byte values).
Result<std::string> decode_base64(std::string_view text);

std::string encode_base64(std::string_view bytes);

}  // namespace pv
