#include "desktop/text_cleanup.h"

#include <cstdint>
#include <optional>

#include "common/utf8.h"

namespace pv::desktop {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one character at bytes[i]; advances i. Nothing for an invalid sequence (i then moves one byte on).
std::optional<char32_t> decode(std::string_view bytes, size_t& i) {
  const auto b0 = static_cast<unsigned char>(bytes[i]);
  if (b0 < 0x80) return ++i, char32_t{b0};
  int length = b0 >= 0xF0 && b0 <= 0xF4 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 && b0 <= 0xDF ? 2 : 0;
  if (b0 >= 0xF5) length = 0;
  if (length == 0 || i + length > bytes.size()) return ++i, std::nullopt;
  char32_t c = b0 & (0xFF >> (length + 1));
  for (int k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(bytes[i + k]);
    if ((b & 0xC0) != 0x80) return ++i, std::nullopt;
    c = (c << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
  if (overlong || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return ++i, std::nullopt;
  i += length;
  return c;
}

}  // namespace

std::string clean_window_text(std::string_view bytes, size_t max_chars) {
  std::string out;
  size_t chars = 0;
  for (size_t i = 0; i < bytes.size() && chars < max_chars; ++chars) {
    if (bytes[i] == '\0') break;
    append_utf8(out, decode(bytes, i).value_or(kReplacement));
  }
  return out;
}

bool is_blank(std::string_view utf8) {
  for (size_t i = 0; i < utf8.size();) {
    std::optional<char32_t> c = decode(utf8, i);
    if (!c || !is_white_space(*c)) return false;
  }
  return true;
}

}  // namespace pv::desktop
