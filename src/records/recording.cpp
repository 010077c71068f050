#include "records/recording.h"

#include <cmath>

#include "json/number_format.h"

namespace pv::records {

std::string area_title(double x, double y, double width, double height) {
  // std::llround rounds half away from zero, as the title wants.
  std::string out;
  json::append_i64(out, std::llround(x));
  out.push_back(',');
  json::append_i64(out, std::llround(y));
  out.push_back(' ');
  json::append_i64(out, std::llround(width));
  out.push_back('x');
  json::append_i64(out, std::llround(height));
  return out;
}

}  // namespace pv::records
