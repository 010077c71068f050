#include "client_events/usage_preference.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "client_events/os_error_text.h"

namespace pv::client_events {
bool usage_marker_present(const std::filesystem::path& dir) {
  struct stat info {};
  return ::stat((dir / usage_marker_name).c_str(), &info) == 0;
}

Status save_usage_preference(const std::filesystem::path& dir, bool enabled) {
  const std::filesystem::path marker = dir / usage_marker_name;
  if (enabled) {
    if (!usage_marker_present(dir)) return ok();
    std::error_code ec;
    std::filesystem::remove(marker, ec);
    if (ec) return os_error(ec.value());
    return ok();
  }
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return os_error(ec.value());
  errno = 0;
  std::ofstream out(marker, std::ios::binary | std::ios::trunc);
  if (!out) return os_error(errno != 0 ? errno : EIO);
  out << usage_marker_content;
  out.close();
  if (!out) return os_error(errno != 0 ? errno : EIO);
  return ok();
}

}  // namespace pv::client_events
