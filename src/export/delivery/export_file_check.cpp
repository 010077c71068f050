#include "export/delivery/export_file_check.h"

#include <stdlib.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include "common/system_error_text.h"

namespace pv::export_delivery {

namespace fs = std::filesystem;

Result<fs::path> check_export_file(const std::string& path) {
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  if (!resolved) return Error(system_error_message(errno));
  fs::path canonical(resolved.get());
  std::error_code ec;
  const bool regular = fs::is_regular_file(canonical, ec) && !ec;
  const std::string extension = canonical.extension().string();
  if (!regular || (extension != ".mp4" && extension != ".gif")) return Error(choose_export_file_text);
  return canonical;
}

}  // namespace pv::export_delivery
