#pragma once
// Where the Wayland test window draws its counter (capture/counter_code.h): large squares, since H.264 blurs
// small ones; the band with its margin fits in 560 x 64 from the output's top-left corner.

#include "capture/counter_code.h"

namespace pv::testing {

inline constexpr CounterBand kSurfaceCounterBand{16, 16, 32};

}  // namespace pv::testing
