#include "db/event_text.h"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <variant>

namespace pv::db {
namespace {

constexpr std::string_view key_down_prefix = "KeyDown:";
constexpr std::string_view key_up_prefix = "KeyUp:";
constexpr std::string_view scroll_prefix = "Scroll:";

// An optional "+" and then decimal digits only, at most 65535; anything else is key code 0.
uint16_t parse_key_code(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > std::numeric_limits<uint16_t>::max()) return 0;
  }
  return static_cast<uint16_t>(value);
}

// strtod in the "C" locale, for the values from_chars refuses as out of range (they read as ±infinity or as
// the nearest tiny value, as the decimal text says).
double strtod_c_locale(const std::string& text) {
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return strtod_l(text.c_str(), nullptr, c_locale);
}

// A decimal floating-point number: optional sign, digits with an optional point and exponent, or inf/infinity/
// nan in any case. The whole piece must be the number; nullopt otherwise.
std::optional<double> parse_decimal(std::string_view text) {
  std::string_view body = text;
  if (!body.empty() && body.front() == '+') {
    body.remove_prefix(1);
    if (!body.empty() && (body.front() == '-' || body.front() == '+')) return std::nullopt;
  }
  if (body.empty()) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (end != body.data() + body.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) return strtod_c_locale(std::string(body));
  if (ec != std::errc()) return std::nullopt;
  return value;
}

std::string_view nth_piece(std::string_view text, size_t n, bool& found) {
  size_t start = 0;
  for (size_t i = 0; i < n; ++i) {
    size_t colon = text.find(':', start);
    if (colon == std::string_view::npos) {
      found = false;
      return {};
    }
    start = colon + 1;
  }
  size_t end = text.find(':', start);
  found = true;
  return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

double scroll_delta(std::string_view text, size_t piece) {
  bool found = false;
  std::string_view value = nth_piece(text, piece, found);
  if (!found) return 0.0;
  return parse_decimal(value).value_or(0.0);
}

}  // namespace

std::string plain_decimal(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The fixed form of the smallest subnormal is about 330 characters; 400 leaves room for the sign.
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buffer, end);
}

std::string event_type_text(const records::InputEventType& type) {
  struct Text {
    std::string operator()(const records::MouseMove&) const { return "MouseMove"; }
    std::string operator()(const records::LeftClick&) const { return "LeftClick"; }
    std::string operator()(const records::LeftRelease&) const { return "LeftRelease"; }
    std::string operator()(const records::RightClick&) const { return "RightClick"; }
    std::string operator()(const records::RightRelease&) const { return "RightRelease"; }
    std::string operator()(const records::Scroll& s) const {
      return "Scroll:" + plain_decimal(s.delta_x) + ":" + plain_decimal(s.delta_y);
    }
    std::string operator()(const records::KeyDown& k) const { return "KeyDown:" + std::to_string(k.keycode); }
    std::string operator()(const records::KeyUp& k) const { return "KeyUp:" + std::to_string(k.keycode); }
  };
  return std::visit(Text{}, static_cast<const records::InputEventType::variant&>(type));
}

records::InputEventType parse_event_type(std::string_view text) {
  if (text == "LeftClick") return records::LeftClick{};
  if (text == "LeftRelease") return records::LeftRelease{};
  if (text == "RightClick") return records::RightClick{};
  if (text == "RightRelease") return records::RightRelease{};
  if (text.starts_with(key_down_prefix)) return records::KeyDown{parse_key_code(text.substr(key_down_prefix.size()))};
  if (text.starts_with(key_up_prefix)) return records::KeyUp{parse_key_code(text.substr(key_up_prefix.size()))};
  if (text.starts_with(scroll_prefix)) {
    // Split at every ":"; the second piece is delta_x, the third delta_y, later pieces are ignored.
    return records::Scroll{scroll_delta(text, 1), scroll_delta(text, 2)};
  }
  return records::MouseMove{};
}

std::string_view cursor_type_text(records::CursorType type) {
  switch (type) {
    case records::CursorType::hand:
      return "hand";
    case records::CursorType::ibeam:
      return "ibeam";
    case records::CursorType::arrow:
      break;
  }
  return "arrow";
}

records::CursorType parse_cursor_type(std::string_view text) {
  if (text == "hand") return records::CursorType::hand;
  if (text == "ibeam") return records::CursorType::ibeam;
  return records::CursorType::arrow;
}

}  // namespace pv::db
