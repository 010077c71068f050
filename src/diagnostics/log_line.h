#pragma once
// How one event becomes the text after the time stamp and level: "target: message name=value ...".
// Pure functions; any thread.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace pv::diagnostics {

// A named value of an event, already rendered: texts quoted and escaped, numbers and flags bare.
struct Field {
  std::string name;
  std::string rendered;
};

Field field(std::string_view name, std::string_view text);
Field field(std::string_view name, const char* text);
Field field(std::string_view name, bool value);
Field field(std::string_view name, int64_t value);
Field field(std::string_view name, uint64_t value);
Field field(std::string_view name, int value);
Field field(std::string_view name, double value);

// A message made safe for a line-oriented log: every line break (CR LF, LF, CR, NEL, LS, PS) becomes a line
// end followed by an indent, so no text can start a line that looks like an entry of its own; other control
// characters are written as \xNN.
std::string sanitise_message(std::string_view message);

// "target: message name=value name=value", the message sanitised.
std::string render_event(std::string_view target, std::string_view message, std::initializer_list<Field> fields);

// The indent that starts every continuation line of a message.
inline constexpr std::string_view continuation_indent = "    ";

}  // namespace pv::diagnostics
