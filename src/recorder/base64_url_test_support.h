#pragma once
// For tests: the folder header of a camera chunk as the camera window writes it (URL-safe base64, no padding).

#include <cstdint>
#include <string>

namespace pv::recorder::testing {

inline std::string base64_url(const std::string& in) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (unsigned char c : in) {
    bits = (bits << 8) | c;
    count += 8;
    while (count >= 6) {
      count -= 6;
      out.push_back(abc[(bits >> count) & 63]);
    }
  }
  if (count) out.push_back(abc[(bits << (6 - count)) & 63]);
  return out;
}

}  // namespace pv::recorder::testing
