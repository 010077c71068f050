#pragma once
// Which back end composes an export's frames. The GL path draws on the GPU; on a machine whose GL driver is a
// software rasterizer (Mesa's llvmpipe, softpipe or swrast) that costs far more CPU than composing with the
// CPU back end (cpu_renderer.h), so there the CPU back end is chosen. PENNYVALE_EXPORT_COMPOSITOR set to "cpu"
// or "gpu" forces one (tests run both); anything else, or unset, lets the driver decide.

#include <optional>
#include <string>
#include <string_view>

namespace pv::export_compositor {

enum class CompositorKind { gpu, cpu };

inline constexpr const char* export_compositor_env = "PENNYVALE_EXPORT_COMPOSITOR";

// "GPU (OpenGL ES)" or "CPU (pixman)", for the log.
std::string_view compositor_kind_name(CompositorKind kind);

// GL_RENDERER names a software rasterizer.
bool is_software_rasterizer(std::string_view gl_renderer);

// The forced back end of a setting's value ("cpu" or "gpu", any case); none for anything else.
std::optional<CompositorKind> forced_compositor(std::string_view setting);

// The value of PENNYVALE_EXPORT_COMPOSITOR; none when unset or empty.
std::optional<std::string> compositor_setting();

}  // namespace pv::export_compositor
