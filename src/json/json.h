#pragma once
// The four record operations of the program, for any type the codec knows (records, enumerations, lists,
// single texts, numbers and flags):
//   from_argument<T>(value)  a command argument the shell already parsed; error text without position
//   from_text<T>(bytes)      JSON text holding exactly one value; error text ends " at line L column C"
//   to_compact(v)            replies and event payloads
//   to_pretty(v)             the program's files
//   to_value(v)              the value as a generic nlohmann::json object
// Stateless; any thread.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "json/codec.h"
#include "json/record.h"
#include "json/writer.h"

namespace pv::json {

// The largest JSON text the codec reads. Files and payloads of the program stay far below it (a long
// recording's frame samples are tens of MB); the limit keeps a broken or hostile input from exhausting memory.
inline constexpr size_t kMaxTextBytes = size_t{64} * 1024 * 1024;

template <class T>
Result<T> from_argument(const nlohmann::json& value) {
  T out{};
  ArgReader reader;
  if (!Codec<T>::read(reader, value, out)) return Error(reader.error());
  return out;
}

template <class T>
Result<T> from_text(std::string_view text) {
  if (text.size() > kMaxTextBytes) return Error(text::payload_too_large(text.size(), kMaxTextBytes));
  T out{};
  TextReader reader(text);
  if (!Codec<T>::read(reader, out) || !reader.end_of_text()) return Error(reader.error());
  return out;
}

template <class T>
void write(std::string& out, const T& value, Style style) {
  Writer writer(out, style);
  Codec<T>::write(writer, value);
}

template <class T>
std::string to_compact(const T& value) {
  std::string out;
  write(out, value, Style::compact);
  return out;
}

template <class T>
std::string to_pretty(const T& value) {
  std::string out;
  write(out, value, Style::pretty);
  return out;
}

// The value as a generic JSON object (objects then keep their keys in ascending byte order), for payloads
// that are assembled as generic objects, such as the usage upload batch.
template <class T>
nlohmann::json to_value(const T& value) {
  // Our writer gives valid JSON (malformed UTF-8 replaced), so reading it back cannot fail.
  auto parsed = from_text<nlohmann::json>(to_compact(value));
  return parsed ? std::move(parsed).value() : nlohmann::json();
}

}  // namespace pv::json
