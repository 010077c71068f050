#include "file_delivery/reveal.h"

#include <spdlog/spdlog.h>

#include <filesystem>
#include <system_error>

#include "os/shell/file_manager.h"
#include "os/shell/services.h"

namespace pv::file_delivery {

namespace fs = std::filesystem;

Status open_folder(const std::string& path) {
  std::error_code ec;
  // Absolute, so that no path reaches the opener looking like one of its options.
  const fs::path target = path.empty() ? fs::path() : fs::absolute(path, ec);
  const auto status = ec || target.empty() ? fs::file_status() : fs::status(target, ec);
  if (ec || !fs::exists(status)) return Error("Export path does not exist: " + path);
  if (fs::is_regular_file(status)) {
    const std::string folder = target.parent_path().string();
    Status asked = shell::show_in_file_manager(shell::file_uri(target), [folder](bool shown) {
      if (shown) return;
      if (Status opened = shell::open_with_system(folder); !opened) {
        spdlog::warn("Failed to reveal export in Explorer: {}", opened.error().to_string());
      }
    });
    if (!asked) return Error("Failed to reveal export in Explorer: " + asked.error().to_string());
    return ok();
  }
  if (Status opened = shell::open_with_system(target.string()); !opened) {
    return Error("Failed to reveal export in Explorer: " + opened.error().to_string());
  }
  return ok();
}

}  // namespace pv::file_delivery
