#pragma once
// The colours the capture test window cycles through (0xRRGGBB), far apart so a decoded frame names one.

#include <cstddef>
#include <cstdint>

namespace pv::testing {

inline constexpr unsigned long kPalette[] = {0xff0000, 0x00ff00, 0x0000ff, 0xffff00, 0xff00ff, 0x00ffff};
inline constexpr size_t kPaletteSize = sizeof kPalette / sizeof kPalette[0];

}  // namespace pv::testing
