#include "json/error_text.h"

#include "json/number_format.h"

#include <cmath>

namespace pv::json::text {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_hex(std::string& out, uint32_t code) {
  char buf[8];
  int n = 0;
  do {
    buf[n++] = kHex[code & 0xF];
    code >>= 4;
  } while (code);
  while (n) out.push_back(buf[--n]);
}

// Decodes one UTF-8 character at text[i] (the text is valid UTF-8 by the time it is shown); returns its length.
size_t decode_utf8(std::string_view text, size_t i, uint32_t& code) {
  const auto b = static_cast<unsigned char>(text[i]);
  size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  if (i + len > text.size()) len = 1;
  code = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t k = 1; k < len; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  return len;
}

// Characters a user cannot see: the C0 and C1 controls, DEL, and the invisible separators and marks.
bool unprintable(uint32_t code) {
  return code < 0x20 || (code >= 0x7F && code <= 0xA0) || code == 0xAD || (code >= 0x200B && code <= 0x200F) ||
         (code >= 0x2028 && code <= 0x202E) || (code >= 0x2060 && code <= 0x2064) || code == 0xFEFF;
}

}  // namespace

std::string found_bool(bool value) { return value ? "boolean `true`" : "boolean `false`"; }

std::string found_integer(uint64_t value) {
  std::string out = "integer `";
  append_u64(out, value);
  out.push_back('`');
  return out;
}

std::string found_integer(int64_t value) {
  std::string out = "integer `";
  append_i64(out, value);
  out.push_back('`');
  return out;
}

std::string found_float(double value) {
  std::string out = "floating point `";
  if (std::isnan(value)) {
    out += "NaN";
  } else if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
  } else {
    append_f64(out, value);
  }
  out.push_back('`');
  return out;
}

std::string found_string(std::string_view value) {
  std::string out = "string \"";
  for (size_t i = 0; i < value.size();) {
    uint32_t code = 0;
    const size_t len = decode_utf8(value, i, code);
    switch (code) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case 0:
        out += "\\0";
        break;
      default:
        if (unprintable(code)) {
          out += "\\u{";
          append_hex(out, code);
          out.push_back('}');
        } else {
          out.append(value.substr(i, len));
        }
    }
    i += len;
  }
  out.push_back('"');
  return out;
}

std::string with_elements(std::string_view record_label, size_t count) {
  std::string out(record_label);
  out += " with ";
  append_u64(out, count);
  out += count == 1 ? " element" : " elements";
  return out;
}

std::string invalid_type(std::string_view found, std::string_view expected) {
  std::string out = "invalid type: ";
  out.append(found).append(", expected ").append(expected);
  return out;
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  std::string out = "invalid value: ";
  out.append(found).append(", expected ").append(expected);
  return out;
}

std::string invalid_length(size_t length, std::string_view expected) {
  std::string out = "invalid length ";
  append_u64(out, length);
  out.append(", expected ").append(expected);
  return out;
}

std::string missing_field(std::string_view key) {
  std::string out = "missing field `";
  out.append(key).push_back('`');
  return out;
}

std::string duplicate_field(std::string_view key) {
  std::string out = "duplicate field `";
  out.append(key).push_back('`');
  return out;
}

std::string unknown_variant(std::string_view met, std::span<const std::string_view> variants) {
  std::string out = "unknown variant `";
  out.append(met).append("`, expected ");
  if (variants.empty()) {
    out += "nothing";
  } else if (variants.size() == 1) {
    out.append("`").append(variants[0]).append("`");
  } else if (variants.size() == 2) {
    out.append("`").append(variants[0]).append("` or `").append(variants[1]).append("`");
  } else {
    out += "one of ";
    for (size_t i = 0; i < variants.size(); ++i) {
      if (i) out += ", ";
      out.append("`").append(variants[i]).append("`");
    }
  }
  return out;
}

std::string at_position(std::string_view message, size_t line, size_t column) {
  std::string out(message);
  out += " at line ";
  append_u64(out, line);
  out += " column ";
  append_u64(out, column);
  return out;
}

std::string payload_too_large(size_t size, size_t limit) {
  std::string out = "JSON text of ";
  append_u64(out, size);
  out += " bytes is larger than the limit of ";
  append_u64(out, limit);
  out += " bytes";
  return out;
}

}  // namespace pv::json::text
