#include "diagnostics/log_line.h"

#include <cstdio>

namespace pv::diagnostics {

namespace {

void append_hex_escape(std::string& out, unsigned char c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02x", c);
  out += buf;
}

}  // namespace

Field field(std::string_view name, std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f)
          append_hex_escape(out, c);
        else
          out += static_cast<char>(c);
    }
  }
  out += '"';
  return {std::string(name), std::move(out)};
}

Field field(std::string_view name, const char* text) { return field(name, std::string_view(text)); }
Field field(std::string_view name, bool value) { return {std::string(name), value ? "true" : "false"}; }
Field field(std::string_view name, int64_t value) { return {std::string(name), std::to_string(value)}; }
Field field(std::string_view name, uint64_t value) { return {std::string(name), std::to_string(value)}; }
Field field(std::string_view name, int value) { return {std::string(name), std::to_string(value)}; }
Field field(std::string_view name, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", value);
  return {std::string(name), buf};
}

std::string sanitise_message(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  auto line_break = [&out] {
    out += '\n';
    out += continuation_indent;
  };
  for (size_t i = 0; i < message.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(message[i]);
    if (c == '\r') {
      if (i + 1 < message.size() && message[i + 1] == '\n') ++i;
      line_break();
    } else if (c == '\n') {
      line_break();
    } else if (c == 0xc2 && i + 1 < message.size() && static_cast<unsigned char>(message[i + 1]) == 0x85) {
      ++i;  // NEL, U+0085
      line_break();
    } else if (c == 0xe2 && i + 2 < message.size() && static_cast<unsigned char>(message[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(message[i + 2]) == 0xa8 ||
                static_cast<unsigned char>(message[i + 2]) == 0xa9)) {
      i += 2;  // LINE SEPARATOR U+2028, PARAGRAPH SEPARATOR U+2029
      line_break();
    } else if ((c < 0x20 && c != '\t') || c == 0x7f) {
      append_hex_escape(out, c);  // ESC and friends would otherwise reach a terminal as control sequences
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string render_event(std::string_view target, std::string_view message, std::initializer_list<Field> fields) {
  std::string out(target);
  out += ": ";
  out += sanitise_message(message);
  for (const auto& f : fields) {
    out += ' ';
    out += f.name;
    out += '=';
    out += f.rendered;
  }
  return out;
}

}  // namespace pv::diagnostics
