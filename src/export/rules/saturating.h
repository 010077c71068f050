#pragma once
// Conversions of seconds and stamps to unsigned 64-bit nanosecond counts, as the export's rules do them.

#include <cstdint>
#include <limits>

namespace pv::export_rules {

inline constexpr double kNanosPerSecond = 1'000'000'000.0;

// trunc(x) as u64, saturating; NaN and negatives give 0.
inline uint64_t saturating_u64(double x) {
  if (!(x > 0)) return 0;
  if (x >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(x);
}

}  // namespace pv::export_rules
