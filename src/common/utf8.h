#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace pv {

// Small UTF-8 helpers shared by the modules that clean or trim user-visible text. Pure functions: any thread.

// Appends the UTF-8 form of one code point (callers pass values up to U+10FFFF).
void append_utf8(std::string& out, char32_t code_point);

// The Unicode White_Space property.
bool is_white_space(char32_t code_point);

// Where a byte string stops being UTF-8 (overlong forms, surrogates and values past U+10FFFF count as invalid):
// "invalid utf-8 sequence of 1 bytes from index 5" or "incomplete utf-8 byte sequence from index 7";
// nothing when all of it is valid.
std::optional<std::string> utf8_error(std::string_view bytes);

}  // namespace pv
