#pragma once
// UTF-8 well-formedness, shared by the reader (which refuses malformed text) and the writer (which replaces
// it, so that a path with bytes of no text form still gives valid JSON).

#include <cstddef>

namespace pv::json {

// Length of the well-formed UTF-8 sequence of a non-ASCII lead byte at p (at most `avail` bytes), or 0.
inline size_t utf8_sequence(const unsigned char* p, size_t avail) {
  const unsigned char b = p[0];
  size_t len;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;  // no UTF-16 surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (avail < len) return 0;
  if (p[1] < lo || p[1] > hi) return 0;
  for (size_t k = 2; k < len; ++k) {
    if (p[k] < 0x80 || p[k] > 0xBF) return 0;
  }
  return len;
}

}  // namespace pv::json
