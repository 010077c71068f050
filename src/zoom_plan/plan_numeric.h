#pragma once
// Conversions between doubles and unsigned 64-bit counts that saturate instead of overflowing, and the
// ordering and rounding rules the planner relies on. Pure; callable from any thread.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace pv::zoom {

inline constexpr uint64_t u64_max = std::numeric_limits<uint64_t>::max();

// Truncates towards zero; NaN and negatives give 0, values beyond the range give the largest value.
inline uint64_t saturating_u64(double v) {
  if (!(v > 0)) return 0;
  if (v >= 18446744073709551616.0) return u64_max;  // 2^64
  return static_cast<uint64_t>(v);
}

inline uint64_t saturating_ceil_u64(double v) { return saturating_u64(std::ceil(v)); }

inline uint64_t saturating_add(uint64_t a, uint64_t b) { return a > u64_max - b ? u64_max : a + b; }

// Rounds half away from zero.
inline double round_half_away(double v) { return std::round(v); }

// IEEE total order (-NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN), so sorts never meet an unordered pair.
inline bool total_order_less(double a, double b) {
  int64_t ia = 0;
  int64_t ib = 0;
  std::memcpy(&ia, &a, sizeof a);
  std::memcpy(&ib, &b, sizeof b);
  ia ^= static_cast<int64_t>(static_cast<uint64_t>(ia >> 63) >> 1);
  ib ^= static_cast<int64_t>(static_cast<uint64_t>(ib >> 63) >> 1);
  return ia < ib;
}

}  // namespace pv::zoom
