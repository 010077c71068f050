#pragma once
// The CPU compositor's bilinear scaling of an image into a rectangle (the video, the blurred background, the
// zoom's taps), with pixman's arithmetic to the bit (16.16 positions walked from each row's first pixel, 7-bit
// weights, the products summed and cut by 14 bits, the edges repeated) but in two steps: each output row's two
// source rows blended once over the columns it reads, then each output pixel from its two neighbours in that
// blend. pixman blends both rows again for every output pixel; this takes about half its time.
//
// Threads: any, for disjoint rows of the same target.

#include <cstdint>

#include "export/compositor/cpu_layers.h"

namespace pv::export_compositor::cpu {

// Draws rows [top, bottom) of a layer that copies (Operator::source, no mask) a scaled BGRA or BGRX image into
// a BGRA target, as pixman draws it; false, drawing nothing, for any other layer (a mirrored map, other
// formats) or where SSE2 is missing: pixman draws those.
bool scale_bilinear(const Layer& layer, uint32_t top, uint32_t bottom);

}  // namespace pv::export_compositor::cpu
