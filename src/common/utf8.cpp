#include "common/utf8.h"

namespace pv {

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace pv

namespace pv {

std::optional<std::string> utf8_error(std::string_view bytes) {
  const size_t size = bytes.size();
  size_t i = 0;
  while (i < size) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The sequence length and the range its second byte must lie in (this rules out overlong forms,
    // surrogates and code points past U+10FFFF in one check).
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return "invalid utf-8 sequence of 1 bytes from index " + std::to_string(i);
    }
    size_t valid = 1;
    for (; valid < length && i + valid < size; ++valid) {
      const auto next = static_cast<unsigned char>(bytes[i + valid]);
      const bool in_range = valid == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
      if (!in_range) {
        return "invalid utf-8 sequence of " + std::to_string(valid) + " bytes from index " + std::to_string(i);
      }
    }
    if (valid < length) return "incomplete utf-8 byte sequence from index " + std::to_string(i);
    i += length;
  }
  return std::nullopt;
}

}  // namespace pv
