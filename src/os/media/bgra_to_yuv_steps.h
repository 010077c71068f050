#pragma once
// The vector steps of the BGRA to YUV 4:2:0 conversion: 16 pixels of a row pair at a time with SSE2, 32 with
// AVX2, each with the plain loop's integer arithmetic (bgra_to_yuv.cpp), so every step gives the same bytes.
// Each answers where it stopped (the width rounded down to its step); a narrower step takes the rest.

#include <cstdint>

#include "os/cpu/vector_units.h"
#include "os/media/yuv_weights.h"

namespace pv::os::media {

uint32_t convert_pair_sse2(const uint8_t* a, const uint8_t* b, uint32_t width, uint8_t* ya, uint8_t* yb, uint8_t* u,
                           uint8_t* v, const YuvWeights& w);
// Only where the processor has AVX2.
uint32_t convert_pair_avx2(const uint8_t* a, const uint8_t* b, uint32_t width, uint8_t* ya, uint8_t* yb, uint8_t* u,
                           uint8_t* v, const YuvWeights& w);

}  // namespace pv::os::media
