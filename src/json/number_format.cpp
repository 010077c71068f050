#include "json/number_format.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace pv::json {
namespace {

// Bounds of plain decimal notation: exponents below -5 or from 16 up use mantissa and exponent.
constexpr int kMinPlainExponent = -5;
constexpr int kMaxPlainExponent = 15;

// Rewrites the shortest scientific form of to_chars ("-1.5e-07") into the floating form.
void append_from_scientific(std::string& out, const char* first, const char* last) {
  if (*first == '-') {
    out.push_back('-');
    ++first;
  }
  const char* e = static_cast<const char*>(std::memchr(first, 'e', static_cast<size_t>(last - first)));
  // Digits of the mantissa without the point.
  char digits[32];
  size_t n = 0;
  for (const char* p = first; p < e; ++p) {
    if (*p != '.') digits[n++] = *p;
  }
  int exponent = 0;
  std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), last, exponent);

  if (exponent < kMinPlainExponent || exponent > kMaxPlainExponent) {
    out.push_back(digits[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(digits + 1, n - 1);
    }
    out.push_back('e');
    char buf[8];
    auto r = std::to_chars(buf, buf + sizeof buf, exponent);
    out.append(buf, r.ptr);
    return;
  }
  if (exponent < 0) {
    out.append("0.");
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out.append(digits, n);
    return;
  }
  const size_t int_digits = static_cast<size_t>(exponent) + 1;
  if (n <= int_digits) {
    out.append(digits, n);
    out.append(int_digits - n, '0');
    out.append(".0");
  } else {
    out.append(digits, int_digits);
    out.push_back('.');
    out.append(digits + int_digits, n - int_digits);
  }
}

template <class F>
void append_float(std::string& out, F value) {
  if (value == 0) {
    out.append(std::signbit(value) ? "-0.0" : "0.0");
    return;
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  append_from_scientific(out, buf, r.ptr);
}

}  // namespace

void append_f64(std::string& out, double value) { append_float(out, value); }
void append_f32(std::string& out, float value) { append_float(out, value); }

void append_u64(std::string& out, uint64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void append_i64(std::string& out, int64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

std::string format_f64(double value) {
  std::string out;
  append_f64(out, value);
  return out;
}

}  // namespace pv::json
