#pragma once
#include <string>

namespace pv {

// Small UTF-8 helpers shared by the modules that clean or trim user-visible text. Pure functions: any thread.

// Appends the UTF-8 form of one code point (callers pass values up to U+10FFFF).
void append_utf8(std::string& out, char32_t code_point);

// The Unicode White_Space property.
bool is_white_space(char32_t code_point);

}  // namespace pv
