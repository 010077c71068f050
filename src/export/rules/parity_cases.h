#pragma once
// The shared vectors of the export rules: named cases of inputs and expected outputs, read by the C++ tests,
// the front end's tests and the developer tool. A vectors file is a JSON array of
//   {"name": "...", "fn": "<rule>", "input": {...}, "expect": {...}}
// where evaluating "fn" on "input" must give "expect": numbers within kParityTolerance (relative above 1),
// everything else equal; only the keys present in "expect" are compared.

#include <array>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/error.h"

namespace pv::export_rules {

// The vectors files under tests/fixtures/parity/ that belong to these rules.
inline constexpr std::array<std::string_view, 5> kParityFiles{"timeline.json", "cursor.json", "camera.json",
                                                              "shortcuts.json", "motion.json"};

inline constexpr double kParityTolerance = 1e-6;

// The C++ answer for one case's input; an error for an unknown rule or a malformed input.
Result<nlohmann::json> evaluate_parity_case(std::string_view fn, const nlohmann::json& input);

// Empty when actual matches expected, else where and how they differ ("segments[1].end: 4 != 5").
std::string parity_mismatch(const nlohmann::json& expected, const nlohmann::json& actual);

}  // namespace pv::export_rules
