#include "export/command/camera_start.h"

#include <gtest/gtest.h>

#include <fstream>

#include "os/fs/scoped_temp_dir.h"

namespace pv::export_command {
namespace {

namespace fs = std::filesystem;

TEST(CameraStart, OffsetFromTheCameraFile) {
  pv::os::ScopedTempDir dir("pv-camera-offset");
  const std::pair<const char*, double> cases[] = {
      {R"({"start_seconds": 1.25, "enabled": true})", 1.25},
      {R"({"start_seconds": 3})", 3.0},
      {R"({"start_seconds": -0.5})", -0.5},
      {R"({"start_seconds": "1.5"})", 0},
      {R"({"enabled": true})", 0},
      {R"([1, 2])", 0},
      {"not json", 0},
  };
  for (const auto& [text, offset] : cases) {
    std::ofstream(dir.path / "camera_recording.json", std::ios::trunc) << text;
    EXPECT_EQ(camera_start_offset(dir.path), offset) << text;
  }
  fs::remove(dir.path / "camera_recording.json");
  EXPECT_EQ(camera_start_offset(dir.path), 0);
}

}  // namespace
}  // namespace pv::export_command
