#include "export/command/camera_start.h"

#include <nlohmann/json.hpp>

#include <fstream>

#include "common/recording_files.h"

namespace pv::export_command {

double camera_start_offset(const std::filesystem::path& project_dir) {
  std::ifstream file(project_dir / recording_files::camera_layout, std::ios::binary);
  if (!file) return 0;
  const nlohmann::json layout = nlohmann::json::parse(file, nullptr, false);
  if (layout.is_discarded() || !layout.is_object()) return 0;
  const auto found = layout.find("start_seconds");
  if (found == layout.end() || !found->is_number()) return 0;
  return found->get<double>();
}

}  // namespace pv::export_command
