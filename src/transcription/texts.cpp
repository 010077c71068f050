#include "transcription/texts.h"

namespace pv::transcription::texts {

std::string fill(std::string_view pattern, std::string_view detail) {
  std::string out(pattern);
  if (size_t at = out.find("{}"); at != std::string::npos) out.replace(at, 2, detail);
  return out;
}

std::string fill(std::string_view pattern, std::string_view first, std::string_view second) {
  std::string out(pattern);
  if (size_t at = out.find("{}"); at != std::string::npos) {
    out.replace(at, 2, first);
    if (size_t next = out.find("{}", at + first.size()); next != std::string::npos) out.replace(next, 2, second);
  }
  return out;
}

}  // namespace pv::transcription::texts
