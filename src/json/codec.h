#pragma once
// How each value type is read from both sources and written: one Codec<T> specialization per type.
//   static std::string expecting();                                   the expectation text of errors
//   static bool read(ArgReader&, const nlohmann::json&, T& out);      from a command argument
//   static bool read(TextReader&, T& out);                            from JSON text, at the cursor
//   static void write(Writer&, const T&);
// Reads store their first error in the reader and return false. Records and enumerations get their Codec
// from their declarations (json/record.h). Stateless; any thread.

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/error_text.h"
#include "json/text_reader.h"
#include "json/writer.h"

namespace pv::json {

// The found text of a parsed value ("integer `5`", "string \"x\"", "map").
std::string found_text(const nlohmann::json& value);

// Reading from a command argument: no position, the first error only.
class ArgReader {
public:
  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }
  bool invalid_type(const nlohmann::json& met, std::string_view expected) {
    return fail(text::invalid_type(found_text(met), expected));
  }
  const std::string& error() const { return error_; }

private:
  std::string error_;
};

template <class T, class Enable = void>
struct Codec;

template <>
struct Codec<bool> {
  static std::string expecting() { return std::string(text::kExpectBool); }
  static bool read(ArgReader& a, const nlohmann::json& v, bool& out) {
    if (!v.is_boolean()) return a.invalid_type(v, text::kExpectBool);
    out = v.get<bool>();
    return true;
  }
  static bool read(TextReader& r, bool& out) {
    const int c = r.peek();
    if (c == 't') {
      r.bump();
      out = true;
      return r.ident("rue");
    }
    if (c == 'f') {
      r.bump();
      out = false;
      return r.ident("alse");
    }
    return r.invalid_type(text::kExpectBool);
  }
  static void write(Writer& w, bool v) { w.boolean(v); }
};

template <>
struct Codec<std::string> {
  static std::string expecting() { return std::string(text::kExpectString); }
  static bool read(ArgReader& a, const nlohmann::json& v, std::string& out) {
    if (!v.is_string()) return a.invalid_type(v, text::kExpectString);
    out = v.get_ref<const std::string&>();
    return true;
  }
  static bool read(TextReader& r, std::string& out) {
    if (r.peek() != '"') return r.invalid_type(text::kExpectString);
    r.bump();
    return r.string(out);
  }
  static void write(Writer& w, const std::string& v) { w.string(v); }
};

// u8, u16, u32, u64, i32, i64 (and the other fixed-width integers).
template <class I>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<I, uint8_t>) return "u8";
  if constexpr (std::is_same_v<I, uint16_t>) return "u16";
  if constexpr (std::is_same_v<I, uint32_t>) return "u32";
  if constexpr (std::is_same_v<I, uint64_t>) return "u64";
  if constexpr (std::is_same_v<I, int8_t>) return "i8";
  if constexpr (std::is_same_v<I, int16_t>) return "i16";
  if constexpr (std::is_same_v<I, int32_t>) return "i32";
  if constexpr (std::is_same_v<I, int64_t>) return "i64";
}

template <class I>
struct Codec<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>>> {
  static constexpr std::string_view kName = integer_name<I>();
  static std::string expecting() { return std::string(kName); }

  static bool from_u64(uint64_t v, I& out, std::string& error) {
    if (v > static_cast<uint64_t>(std::numeric_limits<I>::max())) {
      error = text::invalid_value(text::found_integer(v), kName);
      return false;
    }
    out = static_cast<I>(v);
    return true;
  }
  static bool from_i64(int64_t v, I& out, std::string& error) {
    // NOLINTNEXTLINE(misc-redundant-expression): for some I a bound always holds; for others it is the test
    const bool fits = std::is_signed_v<I> ? (v >= static_cast<int64_t>(std::numeric_limits<I>::min()) &&
                                             v <= static_cast<int64_t>(std::numeric_limits<I>::max()))
                                          : (v >= 0 && static_cast<uint64_t>(v) <=
                                                           static_cast<uint64_t>(std::numeric_limits<I>::max()));
    if (!fits) {
      error = text::invalid_value(text::found_integer(v), kName);
      return false;
    }
    out = static_cast<I>(v);
    return true;
  }

  static bool read(ArgReader& a, const nlohmann::json& v, I& out) {
    std::string error;
    if (v.is_number_unsigned()) {
      if (from_u64(v.get<uint64_t>(), out, error)) return true;
      return a.fail(std::move(error));
    }
    if (v.is_number_integer()) {
      if (from_i64(v.get<int64_t>(), out, error)) return true;
      return a.fail(std::move(error));
    }
    return a.invalid_type(v, kName);
  }
  static bool read(TextReader& r, I& out) {
    const int c = r.peek();
    if (c != '-' && !(c >= '0' && c <= '9')) return r.invalid_type(kName);
    Number n;
    if (!r.number(n)) return false;
    std::string error;
    switch (n.kind) {
      case Number::Kind::u64:
        if (from_u64(n.u, out, error)) return true;
        return r.fail(error);
      case Number::Kind::i64:
        if (from_i64(n.i, out, error)) return true;
        return r.fail(error);
      case Number::Kind::f64:
        break;
    }
    return r.fail(text::invalid_type(text::found_float(n.f), kName));
  }
  static void write(Writer& w, I v) {
    if constexpr (std::is_signed_v<I>) {
      w.i64(v);
    } else {
      w.u64(v);
    }
  }
};

// The nearest single-precision value; magnitudes beyond its range become an infinity of the same sign.
float narrow_to_f32(double value);

template <class F>
struct Codec<F, std::enable_if_t<std::is_floating_point_v<F>>> {
  static constexpr std::string_view kName = std::is_same_v<F, float> ? "f32" : "f64";
  static std::string expecting() { return std::string(kName); }
  static F convert(double d) {
    if constexpr (std::is_same_v<F, float>) {
      return narrow_to_f32(d);
    } else {
      return d;
    }
  }
  static bool read(ArgReader& a, const nlohmann::json& v, F& out) {
    if (v.is_number_unsigned()) {
      out = convert(static_cast<double>(v.get<uint64_t>()));
    } else if (v.is_number_integer()) {
      out = convert(static_cast<double>(v.get<int64_t>()));
    } else if (v.is_number_float()) {
      out = convert(v.get<double>());
    } else {
      return a.invalid_type(v, kName);
    }
    return true;
  }
  static bool read(TextReader& r, F& out) {
    const int c = r.peek();
    if (c != '-' && !(c >= '0' && c <= '9')) return r.invalid_type(kName);
    Number n;
    if (!r.number(n)) return false;
    out = convert(n.kind == Number::Kind::u64   ? static_cast<double>(n.u)
                  : n.kind == Number::Kind::i64 ? static_cast<double>(n.i)
                                                : n.f);
    return true;
  }
  static void write(Writer& w, F v) {
    if constexpr (std::is_same_v<F, float>) {
      w.f32(v);
    } else {
      w.f64(v);
    }
  }
};

// Optional: absent or null is none; the inner type's expectation text otherwise.
template <class T>
struct Codec<std::optional<T>> {
  static std::string expecting() { return Codec<T>::expecting(); }
  static bool read(ArgReader& a, const nlohmann::json& v, std::optional<T>& out) {
    if (v.is_null()) {
      out.reset();
      return true;
    }
    return Codec<T>::read(a, v, out.emplace());
  }
  static bool read(TextReader& r, std::optional<T>& out) {
    if (r.peek() == 'n') {
      r.bump();
      out.reset();
      return r.ident("ull");
    }
    return Codec<T>::read(r, out.emplace());
  }
  static void write(Writer& w, const std::optional<T>& v) {
    if (v) {
      Codec<T>::write(w, *v);
    } else {
      w.null();
    }
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static std::string expecting() { return std::string(text::kExpectSequence); }
  static bool read(ArgReader& a, const nlohmann::json& v, std::vector<T>& out) {
    if (!v.is_array()) return a.invalid_type(v, text::kExpectSequence);
    out.clear();
    out.reserve(v.size());
    for (const auto& element : v) {
      if (!Codec<T>::read(a, element, out.emplace_back())) return false;
    }
    return true;
  }
  static bool read(TextReader& r, std::vector<T>& out) {
    if (r.peek() != '[') return r.invalid_type(text::kExpectSequence);
    if (!r.enter()) return false;
    r.bump();
    out.clear();
    bool first = true, more = false;
    for (;;) {
      if (!r.next_element(first, more)) return false;
      if (!more) break;
      if (!Codec<T>::read(r, out.emplace_back())) return false;
    }
    r.leave();
    return true;
  }
  static void write(Writer& w, const std::vector<T>& v) {
    w.begin_array();
    for (const auto& element : v) Codec<T>::write(w, element);
    w.end_array();
  }
};

// A fixed number of values in a JSON array (a colour's three f32): "an array of length 3".
std::string array_of_length(size_t n);

template <class T, size_t N>
struct Codec<std::array<T, N>> {
  static std::string expecting() { return array_of_length(N); }
  static bool read(ArgReader& a, const nlohmann::json& v, std::array<T, N>& out) {
    if (!v.is_array()) return a.invalid_type(v, expecting());
    const size_t given = v.size();
    for (size_t i = 0; i < N && i < given; ++i) {
      if (!Codec<T>::read(a, v[i], out[i])) return false;
    }
    if (given < N) return a.fail(text::invalid_length(given, expecting()));
    if (given > N) return a.fail(text::invalid_length(given, text::kExpectFewerElements));
    return true;
  }
  static bool read(TextReader& r, std::array<T, N>& out) {
    if (r.peek() != '[') return r.invalid_type(expecting());
    if (!r.enter()) return false;
    r.bump();
    bool first = true, more = false;
    for (size_t i = 0; i < N; ++i) {
      if (!r.next_element(first, more)) return false;
      if (!more) return r.fail(text::invalid_length(i, expecting()));
      if (!Codec<T>::read(r, out[i])) return false;
    }
    if (!r.end_array()) return false;
    r.leave();
    return true;
  }
  static void write(Writer& w, const std::array<T, N>& v) {
    w.begin_array();
    for (const auto& element : v) Codec<T>::write(w, element);
    w.end_array();
  }
};

// Opaque JSON: any value, kept as parsed.
template <>
struct Codec<nlohmann::json> {
  static std::string expecting() { return "any value"; }
  static bool read(ArgReader&, const nlohmann::json& v, nlohmann::json& out) {
    out = v;
    return true;
  }
  static bool read(TextReader& r, nlohmann::json& out) { return r.opaque(out); }
  static void write(Writer& w, const nlohmann::json& v) { w.opaque(v); }
};

}  // namespace pv::json
