#pragma once
// The compositor's bilinear scaling (bilinear_scale.cpp) eight texels or pixels at a time with AVX2, with the
// SSE2 steps' arithmetic: the blend of a row's two source rows, and each output pixel from its blended pair.

#include <cstdint>

#include "os/cpu/vector_units.h"

namespace pv::export_compositor::cpu {

// Pixels [0, width rounded down to 8) of a row: `blended` holds four 16-bit channels a texel, pixel k reads
// texels texels[k] and texels[k] + 1 with the 16-bit weights in weights[k] (128 - w low, w high); alpha_bits are
// or-ed into every pixel. Answers where it stopped. Only where the processor has AVX2.
// Texel columns [from, from + a multiple of 8) of `top` and `bottom` (four bytes a texel), below to + 1, blended
// by 7-bit weights into four 16-bit channels a texel at out + 4 x column. Answers the first column not blended.
// Only where the processor has AVX2.
uint32_t blend_rows_avx2(const uint8_t* top, const uint8_t* bottom, uint32_t from, uint32_t to, int top_weight,
                         int bottom_weight, uint16_t* out);

uint32_t interpolate_row_avx2(const uint16_t* blended, const uint32_t* texels, const int32_t* weights, uint32_t width,
                              uint32_t alpha_bits, uint32_t* out);

}  // namespace pv::export_compositor::cpu
