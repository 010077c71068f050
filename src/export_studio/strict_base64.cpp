#include "export_studio/strict_base64.h"

#include <array>

namespace pv::export_studio {
namespace {

constexpr int invalid = -1;

constexpr std::array<int, 256> decode_table() {
  std::array<int, 256> t{};
  for (int& v : t) v = invalid;
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < alphabet.size(); ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
  return t;
}
constexpr auto table = decode_table();

std::string symbol_error(const char* what, unsigned char c, size_t offset) {
  return std::string(what) + " " + std::to_string(c) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

Result<std::string> decode_base64_strict(std::string_view text) {
  // Every symbol is checked first, so a stray character is named where it stands.
  size_t padding_at = text.size();
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '=') {
      if (padding_at == text.size()) padding_at = i;
      continue;
    }
    if (table[c] == invalid || padding_at != text.size()) {
      return Error(padding_at != text.size() && table[c] != invalid ? "Invalid padding" : symbol_error("Invalid symbol", c, i));
    }
  }
  if (text.size() % 4 != 0) return Error(padding_at == text.size() ? "Invalid input length" : "Invalid padding");
  const size_t pad = text.size() - padding_at;
  if (pad > 2) return Error("Invalid padding");

  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    uint32_t bits = 0;
    const size_t symbols = (i + 4 == text.size()) ? 4 - pad : 4;
    for (size_t k = 0; k < 4; ++k) bits = bits << 6 | (k < symbols ? static_cast<uint32_t>(table[static_cast<unsigned char>(text[i + k])]) : 0u);
    if (symbols == 4) {
      out += static_cast<char>(bits >> 16);
      out += static_cast<char>(bits >> 8 & 0xFF);
      out += static_cast<char>(bits & 0xFF);
    } else {
      // The bits past the last whole byte must be zero (canonical form).
      const uint32_t unused_mask = symbols == 3 ? 0xFFu : 0xFFFFu;
      if (bits & unused_mask) {
        const size_t last = i + symbols - 1;
        return Error(symbol_error("Invalid last symbol", static_cast<unsigned char>(text[last]), last));
      }
      out += static_cast<char>(bits >> 16);
      if (symbols == 3) out += static_cast<char>(bits >> 8 & 0xFF);
    }
  }
  return out;
}

}  // namespace pv::export_studio
