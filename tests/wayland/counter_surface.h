#pragma once
// Where the Wayland test window draws its counter (capture/counter_code.h): large squares, since the surface
// fills the output and H.264 at these sizes blurs small ones.

#include "capture/counter_code.h"

namespace pv::testing {

inline constexpr CounterBand kSurfaceCounterBand{32, 32, 40};

}  // namespace pv::testing
