#pragma once
// The JSON text reader underneath from_text: a byte cursor over one text with the pieces that record
// reading needs (whitespace, literals, numbers, strings, skipping, the comma/bracket protocol of arrays and
// objects) and the error of the first failure, which always ends with " at line L column C".
// Each failing call stores its error and returns false; callers stop at the first false.
// One reader per text; not shared between threads.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace pv::json {

// A number as written: integers without fraction or exponent stay integers while they fit in 64 bits.
struct Number {
  enum class Kind { u64, i64, f64 } kind = Kind::u64;
  uint64_t u = 0;
  int64_t i = 0;
  double f = 0;
};

class TextReader {
public:
  // Nesting depth at which a text is refused: the 128th open array or object.
  static constexpr int kRecursionLimit = 128;

  explicit TextReader(std::string_view text) : data_(text.data()), size_(text.size()) {}

  // Skips whitespace (space, tab, CR, LF) and returns the next byte, or -1 at the end.
  int peek() {
    while (pos_ < size_) {
      const char c = data_[pos_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
      ++pos_;
    }
    return -1;
  }
  void bump() { ++pos_; }
  size_t offset() const { return pos_; }
  void seek(size_t offset) { pos_ = offset; }
  std::string_view text() const { return {data_, size_}; }

  // Failures: at the last byte read, or at the next one (the two positions the errors use).
  bool fail(std::string_view message);
  bool fail_at_next(std::string_view message);
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

  // Nesting guard around an array or object about to be opened at the cursor.
  bool enter() {
    if (--remaining_depth_ == 0) return fail_at_next(kRecursionLimitText);
    return true;
  }
  void leave() { ++remaining_depth_; }

  // Literals after their first byte was read: "ull", "rue", "alse".
  bool ident(std::string_view rest);
  // A number whose first byte ('-' or a digit) is at the cursor. Without `check_range` (skipped values) a
  // float literal beyond the double range is not an error.
  bool number(Number& out, bool check_range = true);
  // A string whose opening quote was read; `out` receives the decoded text.
  bool string(std::string& out);
  // A string whose opening quote was read, as a view into the text when it holds no escape, else in `scratch`.
  bool string_view(std::string& scratch, std::string_view& out);
  // Any well-formed value, not kept.
  bool skip_value();
  // Any value, kept as an opaque JSON value (repeated keys keep the last value).
  bool opaque(nlohmann::json& out);

  // Fails with "invalid type: <what is at the cursor>, expected <expected>", reading that value as far as
  // its found text needs; "expected value" when no value starts there.
  bool invalid_type(std::string_view expected);

  // Array protocol, after '[' was read: whether another element follows (consuming the comma).
  bool next_element(bool& first, bool& has_next);
  // After the last wanted element: the closing bracket, or "trailing characters".
  bool end_array();
  // Object protocol, after '{' was read: the next key (consuming comma, key and colon's absence checked later).
  bool next_key(bool& first, bool& has_next, std::string& scratch, std::string_view& key);
  bool colon();
  // Object protocol for one-key objects (enumerations): the closing brace or "expected value".
  bool end_single_key_object();
  // After the one value of the text: only whitespace may follow.
  bool end_of_text();

private:
  static constexpr std::string_view kRecursionLimitText = "recursion limit exceeded";
  template <bool Keep>
  bool scan_string(std::string* out);
  bool hex4(uint32_t& code);
  bool skip_nested(int depth);

  const char* data_;
  size_t size_;
  size_t pos_ = 0;
  int remaining_depth_ = kRecursionLimit;
  std::string error_;
};

}  // namespace pv::json
