// pennyvale-render-frame SCENE.json OUT.png: draws one frame of an export's look with the real renderer (the GL
// one; PENNYVALE_EXPORT_COMPOSITOR=cpu draws it with the CPU back end).
#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>

#include "export/compositor/frame_scene.h"
#include "export/compositor/png_io.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pennyvale-render-frame SCENE.json OUT.png\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "Failed to open the scene %s\n", argv[1]);
    return 1;
  }
  nlohmann::json scene;
  try {
    scene = nlohmann::json::parse(in);
  } catch (const nlohmann::json::exception& e) {
    std::fprintf(stderr, "Invalid scene: %s\n", e.what());
    return 1;
  }
  auto base = std::filesystem::absolute(argv[1]).parent_path();
  const auto kind = pv::export_compositor::forced_compositor(pv::export_compositor::compositor_setting().value_or(""));
  auto frame =
      pv::export_compositor::render_frame_scene(scene, base, kind.value_or(pv::export_compositor::CompositorKind::gpu));
  if (!frame) {
    std::fprintf(stderr, "%s\n", frame.error().to_string().c_str());
    return 1;
  }
  if (auto written = pv::export_compositor::write_png(argv[2], *frame); !written) {
    std::fprintf(stderr, "%s\n", written.error().to_string().c_str());
    return 1;
  }
  return 0;
}
