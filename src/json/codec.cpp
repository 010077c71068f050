#include "json/codec.h"

#include <cfloat>
#include <cmath>

namespace pv::json {

std::string found_text(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::boolean:
      return text::found_bool(value.get<bool>());
    case nlohmann::json::value_t::number_integer:
      return text::found_integer(value.get<int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      return text::found_integer(value.get<uint64_t>());
    case nlohmann::json::value_t::number_float:
      return text::found_float(value.get<double>());
    case nlohmann::json::value_t::string:
      return text::found_string(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::array:
      return std::string(text::kFoundSequence);
    case nlohmann::json::value_t::object:
      return std::string(text::kFoundMap);
    default:
      return std::string(text::kFoundNull);
  }
}

std::string array_of_length(size_t n) { return "an array of length " + std::to_string(n); }

float narrow_to_f32(double value) {
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  // Above FLT_MAX by less than half of its last step still rounds to FLT_MAX; from there on, to infinity.
  constexpr double kHalfTopStep = 0x1p103;
  const double magnitude = std::fabs(value);
  if (magnitude <= static_cast<double>(FLT_MAX)) return static_cast<float>(value);
  const float top =
      magnitude < static_cast<double>(FLT_MAX) + kHalfTopStep ? FLT_MAX : std::numeric_limits<float>::infinity();
  return value < 0 ? -top : top;
}

}  // namespace pv::json
