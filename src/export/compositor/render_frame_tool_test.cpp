// The one-frame tool as a user runs it: a scene file in, a PNG out, and the texts of its failures.
#include <gtest/gtest.h>

#include <fstream>

#include "export/compositor/png_io.h"
#include "os/fs/scoped_temp_dir.h"
#include "os/process/process.h"

using namespace pv;

namespace {

const std::string tool = std::string(PV_BINARY_DIR) + "/bin/pennyvale-render-frame";

struct ToolRun {
  int64_t code = -1;
  std::string errors;
};

ToolRun run_tool(const std::vector<std::string>& args,
                 std::vector<std::pair<std::string, std::optional<std::string>>> environment = {}) {
  os::SpawnOptions options;
  options.argv = {tool};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.stderr_mode = os::Stdio::pipe;
  options.environment = std::move(environment);
  auto child = os::ChildProcess::spawn(std::move(options));
  EXPECT_TRUE(child) << child.error().to_string();
  if (!child) return {};
  auto status = child->wait();
  EXPECT_TRUE(status);
  return {status && status->code ? *status->code : -1, child->stderr_text()};
}

}  // namespace

TEST(RenderFrameTool, WritesThePngOfAScene) {
  os::ScopedTempDir dir("pv-render-frame");
  std::ofstream(dir.path / "scene.json")
      << R"({"output": [320, 180], "source": {"color": [255, 0, 0], "width": 160, "height": 90},
            "style": {"padding": 0.1, "background_g": 1.0}})";
  ToolRun ran = run_tool({(dir.path / "scene.json").string(), (dir.path / "out.png").string()});
  ASSERT_EQ(ran.code, 0) << ran.errors;
  auto image = export_compositor::read_png((dir.path / "out.png").string());
  ASSERT_TRUE(image) << image.error().to_string();
  ASSERT_EQ(image->width, 320u);
  ASSERT_EQ(image->height, 180u);
  auto px = [&](uint32_t x, uint32_t y) { return &image->pixels[(size_t{y} * 320 + x) * 4]; };
  EXPECT_EQ(px(5, 5)[1], 255);     // green background
  EXPECT_EQ(px(160, 90)[0], 255);  // red video
  EXPECT_EQ(px(160, 90)[3], 255);
}

TEST(RenderFrameTool, FailuresSayWhatWentWrong) {
  os::ScopedTempDir dir("pv-render-frame");
  std::ofstream(dir.path / "scene.json") << R"({"output": [64, 36], "source": {"color": [1, 2, 3]}})";
  std::ofstream(dir.path / "bad.json")
      << R"({"output": [64, 36], "source": {"color": [1, 2, 3]}, "style": {"paddin": 1}})";
  std::string scene = (dir.path / "scene.json").string(), out = (dir.path / "out.png").string();

  // Without any EGL driver there is no GPU to draw on, and no CPU fallback.
  ToolRun no_gpu = run_tool({scene, out}, {{"__EGL_VENDOR_LIBRARY_FILENAMES", (dir.path / "missing.json").string()},
                                           {"__EGL_VENDOR_LIBRARY_DIRS", (dir.path / "none").string()}});
  EXPECT_EQ(no_gpu.code, 1);
  EXPECT_NE(no_gpu.errors.find("Failed to initialize GPU renderer: Failed to find suitable GPU adapter"),
            std::string::npos)
      << no_gpu.errors;
  EXPECT_FALSE(std::filesystem::exists(out));

  ToolRun typo = run_tool({(dir.path / "bad.json").string(), out});
  EXPECT_EQ(typo.code, 1);
  EXPECT_NE(typo.errors.find("Invalid scene: style.paddin is not a style field"), std::string::npos) << typo.errors;

  ToolRun usage = run_tool({scene});
  EXPECT_EQ(usage.code, 2);
  EXPECT_NE(usage.errors.find("usage: pennyvale-render-frame SCENE.json OUT.png"), std::string::npos);
}
