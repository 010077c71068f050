#include "os/shell/mime.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace pv::shell {

std::string_view mime_type_for(std::string_view file_name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 26> types{{
      {"html", "text/html"},        {"htm", "text/html"},         {"js", "text/javascript"}, {"mjs", "text/javascript"},
      {"css", "text/css"},          {"json", "application/json"}, {"svg", "image/svg+xml"},  {"png", "image/png"},
      {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},       {"gif", "image/gif"},      {"webp", "image/webp"},
      {"ico", "image/x-icon"},      {"woff", "font/woff"},        {"woff2", "font/woff2"},   {"ttf", "font/ttf"},
      {"wasm", "application/wasm"}, {"mp4", "video/mp4"},         {"webm", "video/webm"},    {"mov", "video/quicktime"},
      {"m4a", "audio/mp4"},         {"wav", "audio/wav"},         {"mp3", "audio/mpeg"},     {"ogg", "audio/ogg"},
      {"txt", "text/plain"},        {"map", "application/json"},
  }};
  size_t dot = file_name.rfind('.');
  size_t slash = file_name.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  std::string ext(file_name.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const auto& [e, type] : types) {
    if (e == ext) return type;
  }
  return "application/octet-stream";
}

}  // namespace pv::shell
