#pragma once
// One vector step of the BGRA to YUV conversion, written once over a register type's operations (`V`: the
// SSE2 and AVX2 ones of bgra_to_yuv_sse2.cpp and bgra_to_yuv_avx2.cpp). A register holds four pixels a 128-bit
// lane; pixels are widened to 16 bits and multiplied with the weights in B, G, R, X order by pmaddwd (the fourth
// byte gets weight 0: it may hold anything), with the plain loop's rounding, so every step gives its bytes.
// Included by those two files only, each after the options that build it for its instruction set.

#include <cstdint>

#include "os/media/yuv_weights.h"

namespace pv::os::media {

template <class V>
struct YuvStep {
  using R = typename V::R;
  struct Weights {
    R y, u, v, y_offset;
  };

  static Weights weights(const YuvWeights& w) {
    return {V::per_pixel(w.yb, w.yg, w.yr), V::per_pixel(w.ub, w.ug, w.ur), V::per_pixel(w.vb, w.vg, w.vr),
            V::set32(w.y_offset)};
  }

  // Adds neighbouring 32-bit values: [a0+a1, a2+a3, b0+b1, b2+b3] a lane.
  static R pair_sums(R a, R b) { return V::add32(V::even32(a, b), V::odd32(a, b)); }

  // Luma of four pixels a lane as 32-bit values.
  static R luma(R pixels, const Weights& w) {
    const R sum = pair_sums(V::madd16(V::widen_low(pixels), w.y), V::madd16(V::widen_high(pixels), w.y));
    return V::add32(V::template shift_right32<15>(V::add32(sum, V::set32(16384))), w.y_offset);
  }

  static R luma_bytes(const R px[4], const Weights& w) {
    return V::packus16(V::packs32(luma(px[0], w), luma(px[1], w)), V::packs32(luma(px[2], w), luma(px[3], w)));
  }

  // Sums of the two 2x2 blocks of four pixels a lane of rows a and b, as 16-bit B, G, R, X of each block.
  static R block_sums(R a, R b) {
    const R low = V::add16(V::widen_low(a), V::widen_low(b));     // pixels 0, 1
    const R high = V::add16(V::widen_high(a), V::widen_high(b));  // pixels 2, 3
    return V::add16(V::low64(low, high), V::high64(low, high));
  }

  // Weighted sums of four pixels divided by 4 * 32768 with rounding, centred on 128.
  static R chroma4(R a, R b, R weight) {
    const R sums = pair_sums(V::madd16(a, weight), V::madd16(b, weight));
    return V::add32(V::template shift_right32<17>(V::add32(sums, V::set32(65536))), V::set32(128));
  }

  // Eight chroma values a lane as 16-bit values.
  static R chroma(const R blocks[4], R weight) {
    return V::packs32(chroma4(blocks[0], blocks[1], weight), chroma4(blocks[2], blocks[3], weight));
  }

  static uint32_t convert_pair(const uint8_t* a, const uint8_t* b, uint32_t width, uint8_t* ya, uint8_t* yb, uint8_t* u,
                               uint8_t* v, const YuvWeights& weights_of_range) {
    const Weights w = weights(weights_of_range);
    const uint32_t end = width / V::pixels * V::pixels;
    for (uint32_t x = 0; x < end; x += V::pixels) {
      R pa[4], pb[4], blocks[4];
      for (int i = 0; i < 4; ++i) {
        pa[i] = V::load(a + 4 * x, i);
        pb[i] = V::load(b + 4 * x, i);
        blocks[i] = block_sums(pa[i], pb[i]);
      }
      V::store(ya + x, luma_bytes(pa, w));
      V::store(yb + x, luma_bytes(pb, w));
      V::store_chroma(u + x / 2, v + x / 2, chroma(blocks, w.u), chroma(blocks, w.v));
    }
    return end;
  }
};

}  // namespace pv::os::media
