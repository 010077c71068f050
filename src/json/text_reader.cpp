#include "json/text_reader.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "json/error_text.h"
#include "json/utf8.h"

namespace pv::json {
namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

}  // namespace

bool TextReader::fail(std::string_view message) {
  if (!error_.empty()) return false;
  // Line counted from 1; column = bytes of that line read so far.
  size_t line = 1, line_start = 0;
  for (size_t i = 0; i < pos_ && i < size_; ++i) {
    if (data_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  error_ = text::at_position(message, line, std::min(pos_, size_) - line_start);
  return false;
}

bool TextReader::fail_at_next(std::string_view message) {
  if (pos_ < size_) {
    ++pos_;
    fail(message);
    --pos_;
    return false;
  }
  return fail(message);
}

bool TextReader::ident(std::string_view rest) {
  for (char expected : rest) {
    if (pos_ >= size_) return fail(text::kEofValue);
    if (data_[pos_++] != expected) return fail(text::kExpectedIdent);
  }
  return true;
}

bool TextReader::number(Number& out, bool check_range) {
  const size_t start = pos_;
  bool negative = false;
  if (data_[pos_] == '-') {
    negative = true;
    ++pos_;
  }
  if (pos_ >= size_) return fail(text::kEofValue);
  uint64_t significand = 0;
  bool overflow = false;
  const char first = data_[pos_];
  if (first == '0') {
    ++pos_;
    if (pos_ < size_ && is_digit(data_[pos_])) return fail_at_next(text::kInvalidNumber);
  } else if (first >= '1' && first <= '9') {
    while (pos_ < size_ && is_digit(data_[pos_])) {
      const auto digit = static_cast<uint64_t>(data_[pos_] - '0');
      if (significand > (UINT64_MAX - digit) / 10) overflow = true;
      if (!overflow) significand = significand * 10 + digit;
      ++pos_;
    }
  } else {
    ++pos_;
    return fail(text::kInvalidNumber);
  }
  bool is_float = false;
  if (pos_ < size_ && data_[pos_] == '.') {
    ++pos_;
    if (pos_ >= size_) return fail(text::kEofValue);
    if (!is_digit(data_[pos_])) return fail_at_next(text::kInvalidNumber);
    while (pos_ < size_ && is_digit(data_[pos_])) ++pos_;
    is_float = true;
  }
  if (pos_ < size_ && (data_[pos_] == 'e' || data_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < size_ && (data_[pos_] == '+' || data_[pos_] == '-')) ++pos_;
    if (pos_ >= size_) return fail(text::kEofValue);
    if (!is_digit(data_[pos_])) {
      ++pos_;
      return fail(text::kInvalidNumber);
    }
    while (pos_ < size_ && is_digit(data_[pos_])) ++pos_;
    is_float = true;
  }
  if (!is_float && !overflow) {
    if (!negative) {
      out.kind = Number::Kind::u64;
      out.u = significand;
      return true;
    }
    if (significand <= static_cast<uint64_t>(INT64_MAX) + 1) {
      out.kind = Number::Kind::i64;
      out.i = static_cast<int64_t>(0 - significand);
      return true;
    }
  }
  // A fraction, an exponent, or an integer beyond 64 bits: a floating number.
  out.kind = Number::Kind::f64;
  const auto result = std::from_chars(data_ + start, data_ + pos_, out.f);
  if (result.ec == std::errc::result_out_of_range) {
    // Tell overflow from underflow by the decimal magnitude of the literal.
    const char* p = data_ + start + (negative ? 1 : 0);
    const char* end = data_ + pos_;
    long magnitude = 0;
    bool leading = true;
    while (p < end && is_digit(*p)) {
      if (*p != '0') leading = false;
      if (!leading) ++magnitude;
      ++p;
    }
    if (p < end && *p == '.') {
      ++p;
      while (p < end && is_digit(*p)) {
        if (leading && *p == '0') --magnitude;
        if (*p != '0') leading = false;
        ++p;
      }
    }
    long exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
      ++p;
      const bool neg_exp = *p == '-';
      if (*p == '+' || *p == '-') ++p;
      while (p < end && is_digit(*p)) {
        if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
        ++p;
      }
      if (neg_exp) exponent = -exponent;
    }
    if (check_range && !leading && magnitude + exponent > 0) return fail(text::kNumberOutOfRange);
    out.f = negative ? -0.0 : 0.0;
  }
  return true;
}

bool TextReader::hex4(uint32_t& code) {
  if (pos_ + 4 > size_) {
    pos_ = size_;
    return fail(text::kEofString);
  }
  code = 0;
  for (int k = 0; k < 4; ++k) {
    const int v = hex_value(data_[pos_++]);
    if (v < 0) return fail(text::kInvalidEscape);
    code = (code << 4) | static_cast<uint32_t>(v);
  }
  return true;
}

template <bool Keep>
bool TextReader::scan_string(std::string* out) {
  for (;;) {
    const size_t run = pos_;
    while (pos_ < size_) {
      const auto c = static_cast<unsigned char>(data_[pos_]);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++pos_;
    }
    if constexpr (Keep) out->append(data_ + run, pos_ - run);
    if (pos_ >= size_) return fail(text::kEofString);
    const auto c = static_cast<unsigned char>(data_[pos_]);
    if (c == '"') {
      ++pos_;
      return true;
    }
    if (c == '\\') {
      ++pos_;
      if (pos_ >= size_) return fail(text::kEofString);
      const char escape = data_[pos_++];
      char plain = 0;
      switch (escape) {
        case '"':
          plain = '"';
          break;
        case '\\':
          plain = '\\';
          break;
        case '/':
          plain = '/';
          break;
        case 'b':
          plain = '\b';
          break;
        case 'f':
          plain = '\f';
          break;
        case 'n':
          plain = '\n';
          break;
        case 'r':
          plain = '\r';
          break;
        case 't':
          plain = '\t';
          break;
        case 'u': {
          uint32_t code = 0;
          if (!hex4(code)) return false;
          if (code >= 0xDC00 && code <= 0xDFFF) return fail(text::kLoneLeadingSurrogate);
          if (code >= 0xD800 && code <= 0xDBFF) {
            if (pos_ >= size_) return fail(text::kEofString);
            if (data_[pos_++] != '\\') return fail(text::kUnexpectedEndOfHexEscape);
            if (pos_ >= size_) return fail(text::kEofString);
            if (data_[pos_++] != 'u') return fail(text::kUnexpectedEndOfHexEscape);
            uint32_t low = 0;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return fail(text::kLoneLeadingSurrogate);
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          if constexpr (Keep) append_utf8(*out, code);
          continue;
        }
        default:
          return fail(text::kInvalidEscape);
      }
      if constexpr (Keep) out->push_back(plain);
      continue;
    }
    if (c < 0x20) {
      ++pos_;
      return fail(text::kControlCharacter);
    }
    const size_t len = utf8_sequence(reinterpret_cast<const unsigned char*>(data_ + pos_), size_ - pos_);
    if (len == 0) {
      ++pos_;
      return fail(text::kInvalidCodePoint);
    }
    if constexpr (Keep) out->append(data_ + pos_, len);
    pos_ += len;
  }
}

bool TextReader::string(std::string& out) {
  out.clear();
  return scan_string<true>(&out);
}

bool TextReader::string_view(std::string& scratch, std::string_view& out) {
  // Fast path: a string without escapes or non-ASCII bytes is a view into the text.
  const size_t start = pos_;
  size_t p = pos_;
  while (p < size_) {
    const auto c = static_cast<unsigned char>(data_[p]);
    if (c == '"') {
      out = std::string_view(data_ + start, p - start);
      pos_ = p + 1;
      return true;
    }
    if (c == '\\' || c < 0x20 || c >= 0x80) break;
    ++p;
  }
  scratch.clear();
  if (!scan_string<true>(&scratch)) return false;
  out = scratch;
  return true;
}

bool TextReader::skip_value() {
  const int c = peek();
  switch (c) {
    case -1:
      return fail_at_next(text::kEofValue);
    case 'n':
      bump();
      return ident("ull");
    case 't':
      bump();
      return ident("rue");
    case 'f':
      bump();
      return ident("alse");
    case '"':
      bump();
      return scan_string<false>(nullptr);
    case '[': {
      if (!enter()) return false;
      bump();
      bool first = true, more = false;
      for (;;) {
        if (!next_element(first, more)) return false;
        if (!more) break;
        if (!skip_value()) return false;
      }
      leave();
      return true;
    }
    case '{': {
      if (!enter()) return false;
      bump();
      bool first = true, more = false;
      std::string scratch;
      std::string_view key;
      for (;;) {
        if (!next_key(first, more, scratch, key)) return false;
        if (!more) break;
        if (!colon() || !skip_value()) return false;
      }
      leave();
      return true;
    }
    default:
      if (c == '-' || is_digit(static_cast<char>(c))) {
        // Skipped numbers are checked for their form only, never for their range.
        Number n;
        return number(n, false);
      }
      return fail_at_next(text::kExpectedValue);
  }
}

bool TextReader::opaque(nlohmann::json& out) {
  const int c = peek();
  switch (c) {
    case -1:
      return fail_at_next(text::kEofValue);
    case 'n':
      bump();
      out = nullptr;
      return ident("ull");
    case 't':
      bump();
      out = true;
      return ident("rue");
    case 'f':
      bump();
      out = false;
      return ident("alse");
    case '"': {
      bump();
      std::string s;
      if (!string(s)) return false;
      out = std::move(s);
      return true;
    }
    case '[': {
      if (!enter()) return false;
      bump();
      out = nlohmann::json::array();
      bool first = true, more = false;
      for (;;) {
        if (!next_element(first, more)) return false;
        if (!more) break;
        nlohmann::json element;
        if (!opaque(element)) return false;
        out.push_back(std::move(element));
      }
      leave();
      return true;
    }
    case '{': {
      if (!enter()) return false;
      bump();
      out = nlohmann::json::object();
      bool first = true, more = false;
      std::string scratch;
      std::string_view key;
      for (;;) {
        if (!next_key(first, more, scratch, key)) return false;
        if (!more) break;
        std::string name(key);
        nlohmann::json value;
        if (!colon() || !opaque(value)) return false;
        out[name] = std::move(value);  // a repeated key keeps its last value
      }
      leave();
      return true;
    }
    default:
      if (c == '-' || is_digit(static_cast<char>(c))) {
        Number n;
        if (!number(n)) return false;
        switch (n.kind) {
          case Number::Kind::u64:
            out = n.u;
            break;
          case Number::Kind::i64:
            out = n.i;
            break;
          case Number::Kind::f64:
            out = n.f;
            break;
        }
        return true;
      }
      return fail_at_next(text::kExpectedValue);
  }
}

bool TextReader::invalid_type(std::string_view expected) {
  const int c = peek();
  std::string found;
  switch (c) {
    case -1:
      return fail_at_next(text::kEofValue);
    case 'n':
      bump();
      if (!ident("ull")) return false;
      found = text::kFoundNull;
      break;
    case 't':
      bump();
      if (!ident("rue")) return false;
      found = text::found_bool(true);
      break;
    case 'f':
      bump();
      if (!ident("alse")) return false;
      found = text::found_bool(false);
      break;
    case '"': {
      bump();
      std::string s;
      if (!string(s)) return false;
      found = text::found_string(s);
      break;
    }
    case '[':
      found = text::kFoundSequence;
      break;
    case '{':
      found = text::kFoundMap;
      break;
    default:
      if (c == '-' || is_digit(static_cast<char>(c))) {
        Number n;
        if (!number(n)) return false;
        found = n.kind == Number::Kind::u64   ? text::found_integer(n.u)
                : n.kind == Number::Kind::i64 ? text::found_integer(n.i)
                                              : text::found_float(n.f);
        break;
      }
      return fail_at_next(text::kExpectedValue);
  }
  return fail(text::invalid_type(found, expected));
}

bool TextReader::next_element(bool& first, bool& has_next) {
  const int c = peek();
  if (c == -1) return fail_at_next(text::kEofList);
  if (c == ']') {
    bump();
    has_next = false;
    return true;
  }
  if (first) {
    first = false;
    has_next = true;
    return true;
  }
  if (c != ',') return fail_at_next(text::kExpectedListCommaOrEnd);
  bump();
  const int d = peek();
  if (d == ']') return fail_at_next(text::kTrailingComma);
  if (d == -1) return fail_at_next(text::kEofValue);
  has_next = true;
  return true;
}

bool TextReader::end_array() {
  const int c = peek();
  if (c == ']') {
    bump();
    return true;
  }
  if (c == -1) return fail_at_next(text::kEofList);
  if (c == ',') {
    bump();
    if (peek() == ']') return fail_at_next(text::kTrailingComma);
  }
  return fail_at_next(text::kTrailingCharacters);
}

bool TextReader::next_key(bool& first, bool& has_next, std::string& scratch, std::string_view& key) {
  int c = peek();
  if (c == -1) return fail_at_next(text::kEofObject);
  if (c == '}') {
    bump();
    has_next = false;
    return true;
  }
  if (!first) {
    if (c != ',') return fail_at_next(text::kExpectedObjectCommaOrEnd);
    bump();
    c = peek();
    if (c == '}') return fail_at_next(text::kTrailingComma);
    if (c == -1) return fail_at_next(text::kEofValue);
  }
  first = false;
  if (c != '"') return fail_at_next(text::kKeyMustBeString);
  bump();
  has_next = true;
  return string_view(scratch, key);
}

bool TextReader::colon() {
  const int c = peek();
  if (c == ':') {
    bump();
    return true;
  }
  if (c == -1) return fail_at_next(text::kEofObject);
  return fail_at_next(text::kExpectedColon);
}

bool TextReader::end_single_key_object() {
  const int c = peek();
  if (c == '}') {
    bump();
    return true;
  }
  if (c == -1) return fail(text::kEofObject);
  return fail(text::kExpectedValue);
}

bool TextReader::end_of_text() {
  if (peek() == -1) return true;
  return fail_at_next(text::kTrailingCharacters);
}

}  // namespace pv::json
