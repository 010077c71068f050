#include "json/record.h"

namespace pv::json::detail {

std::string struct_label(std::string_view name) { return "struct " + std::string(name); }

std::string variant_label(std::string_view enum_name, std::string_view variant_name) {
  std::string out = "struct variant ";
  out.append(enum_name).append("::").append(variant_name);
  return out;
}

}  // namespace pv::json::detail
