#pragma once
// Decoded 8-bit 4:2:0 frames to BGRA at their own size with libyuv's SIMD rows (AVX2 where the processor has
// it): a third faster than swscale's conversion on one core, and nearer the colour formulas (mean error 0.17
// of 255 against 0.8). For the colour descriptions libyuv has matrices for: BT.601 (also what untagged video
// is taken to be), BT.709 and BT.2020, each in studio or full range, into full-range RGB.

#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
}

namespace pv::os::media {

// Converts the frame into `bgra` (its width x height, rows `pitch` bytes apart); false, writing nothing, for a
// frame it does not take (another pixel format or colour description): swscale converts those.
bool yuv420_to_bgra(const AVFrame& frame, uint8_t* bgra, size_t pitch);

}  // namespace pv::os::media
