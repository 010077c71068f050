#include "export/delivery/reveal.h"

#include <filesystem>
#include <system_error>

#include "common/error_codes.h"
#include "os/shell/file_manager.h"
#include "os/shell/services.h"

namespace pv::export_delivery {

namespace fs = std::filesystem;

namespace {

constexpr const char* reveal_failed_prefix = "Failed to reveal export in Explorer: ";

std::function<void(Status)> reporting_opener_failure(std::function<void(Status)> done) {
  return [done = std::move(done)](Status opened) {
    if (opened) return done(ok());
    done(Error(reveal_failed_prefix + opened.error().to_string()).with_code(error_codes::opener_failed));
  };
}

}  // namespace

void open_folder(const std::string& path, std::function<void(Status)> done) {
  std::error_code ec;
  // Absolute, so that no path reaches the opener looking like one of its options.
  const fs::path target = path.empty() ? fs::path() : fs::absolute(path, ec);
  const auto status = ec || target.empty() ? fs::file_status() : fs::status(target, ec);
  if (ec || !fs::exists(status)) {
    return done(Error("Export path does not exist: " + path).with_code(error_codes::file_missing));
  }
  auto answer = reporting_opener_failure(std::move(done));
  if (!fs::is_regular_file(status)) return shell::open_with_system_reported(target.string(), answer);
  const std::string folder = target.parent_path().string();
  Status asked = shell::show_in_file_manager(shell::file_uri(target), [folder, answer](bool shown) {
    if (shown) return answer(ok());
    shell::open_with_system_reported(folder, answer);
  });
  if (!asked) answer(std::move(asked).error());
}

}  // namespace pv::export_delivery
