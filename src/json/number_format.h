#pragma once
// The floating form of numbers, shared by the writer and by the found texts of reading errors:
// the shortest decimal that reads back to the same value, ".0" kept on whole numbers, plain notation for
// magnitudes in [1e-5, 1e16) and mantissa/exponent ("1e16", "1.5e-7") outside. Pure functions, any thread.

#include <cstdint>
#include <string>

namespace pv::json {

// Appends the floating form of a finite double. Non-finite values are the caller's business (null or text).
void append_f64(std::string& out, double value);
// Single precision values use the shortest decimal of the float, so 0.65f is written 0.65.
void append_f32(std::string& out, float value);
void append_u64(std::string& out, uint64_t value);
void append_i64(std::string& out, int64_t value);

std::string format_f64(double value);

}  // namespace pv::json
