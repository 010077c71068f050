#include "export/compositor/compositor_choice.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace pv::export_compositor {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::string_view compositor_kind_name(CompositorKind kind) {
  return kind == CompositorKind::cpu ? "CPU (pixman)" : "GPU (OpenGL ES)";
}

bool is_software_rasterizer(std::string_view gl_renderer) {
  const std::string name = lower(gl_renderer);
  for (const char* software : {"llvmpipe", "softpipe", "swrast"})
    if (name.find(software) != std::string::npos) return true;
  return false;
}

std::optional<CompositorKind> forced_compositor(std::string_view setting) {
  const std::string value = lower(setting);
  if (value == "cpu") return CompositorKind::cpu;
  if (value == "gpu") return CompositorKind::gpu;
  return std::nullopt;
}

std::optional<std::string> compositor_setting() {
  const char* value = std::getenv(export_compositor_env);
  if (value && *value) return std::string(value);
  return std::nullopt;
}

}  // namespace pv::export_compositor
