#pragma once
// A stand-in cursor atlas (arrow, hand, text beam in three 384x384 cells, 1152x384 in all) for exports and tools
// until the export rules' atlas is wired in. Shapes are simple: black with a white outline, hotspots where the
// compositor expects them.

#include "compositor/frame_state.h"

namespace pv::compositor {

inline constexpr uint32_t cursor_atlas_cell = 384;

const RgbaImage& placeholder_cursor_atlas();

}  // namespace pv::compositor
