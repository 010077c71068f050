#pragma once
// The cursor atlas of the export: arrow, hand and text beam side by side in cells of 384 x 384 (cell k at
// columns 384k..384k+383, in the order of the cursor shape numbers), drawn at twice that size and halved.

#include "export/rules/rgba_image.h"

namespace pv::export_rules {

inline constexpr uint32_t kAtlasCanvasWidth = 2304;
inline constexpr uint32_t kAtlasCanvasHeight = 768;
inline constexpr uint32_t kAtlasWidth = kAtlasCanvasWidth / 2;    // 1152
inline constexpr uint32_t kAtlasHeight = kAtlasCanvasHeight / 2;  // 384

// A fresh build (a fraction of a second); every call gives the same bytes.
RgbaImage build_cursor_atlas();

// The process's atlas: built on the first call (concurrent first calls wait for the one build), then shared
// read-only for the rest of the process. Any thread.
const RgbaImage& cursor_atlas();

}  // namespace pv::export_rules
