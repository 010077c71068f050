#include "projects/projects_env.h"

#include <chrono>

#include "os/fs/fs.h"
#include "projects/path_text.h"

namespace pv::projects {
namespace fs = std::filesystem;

Result<uint64_t> system_free_space(const fs::path& folder) {
  std::error_code ec;
  fs::space_info info = fs::space(folder, ec);
  if (ec) return Error(system_error_text(ec));
  return static_cast<uint64_t>(info.available);
}

int64_t system_now_ms() {
  using namespace std::chrono;
  auto since_epoch = system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) return 0;
  return duration_cast<milliseconds>(since_epoch).count();
}

ProjectsEnv default_projects_env() {
  ProjectsEnv env;
  env.app_data_dir = []() -> Result<fs::path> { return os::app_data_dir(); };
  env.free_space = system_free_space;
  env.now_ms = system_now_ms;
  env.recording_in_progress_dir = []() -> Result<std::optional<fs::path>> { return std::optional<fs::path>{}; };
  env.folders_being_written = []() -> Result<std::vector<fs::path>> { return std::vector<fs::path>{}; };
  env.allow_asset_folder = [](const fs::path&) { return ok(); };
  return env;
}

ProjectsEnv& app_projects_env() {
  static ProjectsEnv env = default_projects_env();
  return env;
}

}  // namespace pv::projects
