#include "audio_capture/sync_marks.h"

#include <charconv>
#include <fstream>

#include "common/recording_files.h"

namespace pv::audio_capture {
namespace {

std::filesystem::path mark_file(const std::filesystem::path& folder) { return folder / recording_files::sync_marks; }

}  // namespace

Status write_sync_value(const std::filesystem::path& folder, std::string_view name, int64_t value) {
  const std::string line = std::string(name) + " " + std::to_string(value) + "\n";
  std::ofstream out(mark_file(folder), std::ios::binary | std::ios::app);
  if (!out) return Error("Unable to open the take's timing file in " + folder.string());
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
  out.flush();
  if (!out) return Error("Unable to write the take's timing file in " + folder.string());
  return ok();
}

std::optional<int64_t> read_sync_value(const std::filesystem::path& folder, std::string_view name) {
  std::ifstream in(mark_file(folder), std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    const auto space = line.find(' ');
    if (space == std::string::npos || std::string_view(line).substr(0, space) != name) continue;
    int64_t value = 0;
    const char* first = line.data() + space + 1;
    const char* last = line.data() + line.size();
    auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last) continue;  // a line cut short by a crash
    return value;
  }
  return std::nullopt;
}

Status write_sync_mark(const std::filesystem::path& folder, std::string_view name, SteadyTime at) {
  return write_sync_value(folder, name,
                          std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count());
}

std::optional<SteadyTime> read_sync_mark(const std::filesystem::path& folder, std::string_view name) {
  auto ns = read_sync_value(folder, name);
  if (!ns) return std::nullopt;
  return SteadyTime(std::chrono::duration_cast<SteadyTime::duration>(std::chrono::nanoseconds(*ns)));
}

}  // namespace pv::audio_capture
