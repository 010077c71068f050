#include "common/base64.h"

#include <array>
#include <cstdint>

namespace pv {
namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> decoding_table() {
  std::array<int8_t, 256> table{};
  table.fill(-1);
  for (size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
  return table;
}
constexpr auto decoding = decoding_table();

std::string symbol_text(std::string_view what, unsigned char symbol, size_t offset) {
  return std::string(what) + " " + std::to_string(symbol) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  const size_t data_length = text.size() - padding;
  bool misplaced_padding = false;
  for (size_t i = 0; i < data_length; ++i) {
    auto symbol = static_cast<unsigned char>(text[i]);
    if (symbol == '=') {
      misplaced_padding = true;
    } else if (decoding[symbol] < 0) {
      return Error(symbol_text("Invalid symbol", symbol, i));
    }
  }
  if (misplaced_padding) return Error("Invalid padding.");
  if (text.size() % 4 != 0) {
    // A third "=" or a short text: the padding cannot make the length whole.
    return Error(padding > 0 || data_length % 4 != 1 ? "Invalid padding." : "Invalid input length.");
  }
  if (data_length % 4 == 1) return Error("Invalid input length.");

  std::string out;
  out.reserve(data_length / 4 * 3 + 2);
  uint32_t bits = 0;
  int count = 0;
  for (size_t i = 0; i < data_length; ++i) {
    bits = (bits << 6) | static_cast<uint32_t>(decoding[static_cast<unsigned char>(text[i])]);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  if (count > 0 && (bits & ((1u << count) - 1)) != 0) {
    return Error(
        symbol_text("Invalid last symbol", static_cast<unsigned char>(text[data_length - 1]), data_length - 1));
  }
  return out;
}

std::string encode_base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  if (size_t rest = bytes.size() - i; rest > 0) {
    uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace pv
