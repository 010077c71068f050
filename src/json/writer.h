#pragma once
// Streaming JSON writer in the two forms of the program: compact (replies, event payloads) and pretty
// (the program's files: two spaces per level, ": " after keys, no line break after the last brace).
// One Writer per text being built; not shared between threads.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace pv::json {

enum class Style { compact, pretty };

class Writer {
public:
  Writer(std::string& out, Style style) : out_(out), pretty_(style == Style::pretty) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The key of the next member; the member's value follows with one value call or a begin_*.
  void key(std::string_view name);

  void null();
  void boolean(bool value);
  void u64(uint64_t value);
  void i64(int64_t value);
  // Non-finite values are written as null.
  void f64(double value);
  void f32(float value);
  void string(std::string_view value);
  // Opaque JSON: objects with their keys in ascending byte order, numbers and texts in our forms.
  void opaque(const nlohmann::json& value);

private:
  void before_value();
  void newline_indent();

  std::string& out_;
  bool pretty_;
  bool after_key_ = false;
  // One entry per open container: whether it already holds a member or element.
  std::vector<bool> has_items_;
};

// Appends `value` as a JSON string with the program's escapes.
void append_quoted(std::string& out, std::string_view value);

}  // namespace pv::json
