#include "json/writer.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "json/number_format.h"
#include "json/utf8.h"

namespace pv::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Bytes that need a look: the two JSON delimiters, everything below 0x20, and non-ASCII (checked for UTF-8).
constexpr bool needs_look(unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c >= 0x80; }

// U+FFFD, written for each byte that begins no well-formed UTF-8 sequence.
constexpr char kReplacement[] = "\xEF\xBF\xBD";

}  // namespace

void append_quoted(std::string& out, std::string_view value) {
  out.push_back('"');
  size_t run = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (!needs_look(c)) continue;
    if (c >= 0x80) {
      const size_t len = utf8_sequence(reinterpret_cast<const unsigned char*>(value.data() + i), value.size() - i);
      if (len > 0) {
        i += len - 1;
        continue;
      }
      out.append(value.data() + run, i - run);
      out.append(kReplacement);
      run = i + 1;
      continue;
    }
    out.append(value.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(value.data() + run, value.size() - run);
  out.push_back('"');
}

void Writer::newline_indent() {
  out_.push_back('\n');
  out_.append(has_items_.size() * 2, ' ');
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_items_.empty()) return;
  if (has_items_.back()) out_.push_back(',');
  has_items_.back() = true;
  if (pretty_) newline_indent();
}

void Writer::key(std::string_view name) {
  if (has_items_.back()) out_.push_back(',');
  has_items_.back() = true;
  if (pretty_) newline_indent();
  append_quoted(out_, name);
  out_.append(pretty_ ? ": " : ":");
  after_key_ = true;
}

void Writer::begin_object() {
  before_value();
  out_.push_back('{');
  has_items_.push_back(false);
}

void Writer::end_object() {
  const bool had = has_items_.back();
  has_items_.pop_back();
  if (pretty_ && had) newline_indent();
  out_.push_back('}');
}

void Writer::begin_array() {
  before_value();
  out_.push_back('[');
  has_items_.push_back(false);
}

void Writer::end_array() {
  const bool had = has_items_.back();
  has_items_.pop_back();
  if (pretty_ && had) newline_indent();
  out_.push_back(']');
}

void Writer::null() {
  before_value();
  out_.append("null");
}

void Writer::boolean(bool value) {
  before_value();
  out_.append(value ? "true" : "false");
}

void Writer::u64(uint64_t value) {
  before_value();
  append_u64(out_, value);
}

void Writer::i64(int64_t value) {
  before_value();
  append_i64(out_, value);
}

void Writer::f64(double value) {
  before_value();
  if (std::isfinite(value)) {
    append_f64(out_, value);
  } else {
    out_.append("null");
  }
}

void Writer::f32(float value) {
  before_value();
  if (std::isfinite(value)) {
    append_f32(out_, value);
  } else {
    out_.append("null");
  }
}

void Writer::string(std::string_view value) {
  before_value();
  append_quoted(out_, value);
}

void Writer::opaque(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::object:
      // nlohmann's default object keeps its keys sorted by byte and unique, as the written form wants.
      begin_object();
      for (const auto& [k, v] : value.items()) {
        key(k);
        opaque(v);
      }
      end_object();
      break;
    case nlohmann::json::value_t::array:
      begin_array();
      for (const auto& v : value) opaque(v);
      end_array();
      break;
    case nlohmann::json::value_t::string:
      string(value.get_ref<const std::string&>());
      break;
    case nlohmann::json::value_t::boolean:
      boolean(value.get<bool>());
      break;
    case nlohmann::json::value_t::number_integer:
      i64(value.get<int64_t>());
      break;
    case nlohmann::json::value_t::number_unsigned:
      u64(value.get<uint64_t>());
      break;
    case nlohmann::json::value_t::number_float:
      f64(value.get<double>());
      break;
    default:
      null();
      break;
  }
}

}  // namespace pv::json
