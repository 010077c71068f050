#include "ffmpeg/tool_errors.h"

#include <algorithm>
#include <vector>

#include "ffmpeg/encoder_probe.h"

namespace pv::ffmpeg {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// "[mov,mp4,m4a @ 0x55d0c8a1b2c0] moov atom not found" -> "moov atom not found".
std::string_view without_component(std::string_view line) {
  while (line.starts_with('[')) {
    const size_t close = line.find(']');
    if (close == std::string_view::npos || line.substr(0, close).find(" @ ") == std::string_view::npos) break;
    line = trimmed(line.substr(close + 1));
  }
  return line;
}

// "/home/u/p/raw.mp4: Invalid data found" -> "Invalid data found": the caller names the file itself.
std::string_view without_path(std::string_view line) {
  if (!line.starts_with('/')) return line;
  const size_t colon = line.find(": ");
  return colon == std::string_view::npos ? line : trimmed(line.substr(colon + 2));
}

}  // namespace

std::string tool_error_summary(std::string_view stderr_text) {
  const std::string text = lossy_utf8(stderr_text);
  std::vector<std::string> kept;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line =
        without_path(without_component(trimmed(std::string_view(text).substr(start, end - start))));
    if (!line.empty() && std::find(kept.begin(), kept.end(), line) == kept.end()) kept.emplace_back(line);
    start = end + 1;
  }
  std::string summary;
  for (const std::string& line : kept) summary += (summary.empty() ? "" : "; ") + line;
  return summary;
}

}  // namespace pv::ffmpeg
