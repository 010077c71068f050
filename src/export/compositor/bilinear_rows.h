#pragma once
// The second step of the compositor's bilinear scaling (bilinear_scale.cpp) eight pixels at a time with AVX2:
// each output pixel from its pair of blended texels and weights, as the SSE2 step computes it.

#include <cstdint>

#include "os/cpu/vector_units.h"

namespace pv::export_compositor::cpu {

// Pixels [0, width rounded down to 8) of a row: `blended` holds four 16-bit channels a texel, pixel k reads
// texels texels[k] and texels[k] + 1 with the 16-bit weights in weights[k] (128 - w low, w high); alpha_bits are
// or-ed into every pixel. Answers where it stopped. Only where the processor has AVX2.
uint32_t interpolate_row_avx2(const uint16_t* blended, const uint32_t* texels, const int32_t* weights, uint32_t width,
                              uint32_t alpha_bits, uint32_t* out);

}  // namespace pv::export_compositor::cpu
