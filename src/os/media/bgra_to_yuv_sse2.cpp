#include <emmintrin.h>

#include "os/media/bgra_to_yuv_step.h"
#include "os/media/bgra_to_yuv_steps.h"

namespace pv::os::media {
namespace {

struct Sse2 {
  using R = __m128i;
  static constexpr uint32_t pixels = 16;

  static R per_pixel(int b, int g, int r) {
    const auto sb = static_cast<short>(b), sg = static_cast<short>(g), sr = static_cast<short>(r);
    return _mm_setr_epi16(sb, sg, sr, 0, sb, sg, sr, 0);
  }
  static R set32(int v) { return _mm_set1_epi32(v); }
  // Pixels 4i..4i+3.
  static R load(const uint8_t* row, int i) { return _mm_loadu_si128(reinterpret_cast<const R*>(row + 16 * i)); }
  static R widen_low(R a) { return _mm_unpacklo_epi8(a, _mm_setzero_si128()); }
  static R widen_high(R a) { return _mm_unpackhi_epi8(a, _mm_setzero_si128()); }
  static R madd16(R a, R b) { return _mm_madd_epi16(a, b); }
  static R add16(R a, R b) { return _mm_add_epi16(a, b); }
  static R add32(R a, R b) { return _mm_add_epi32(a, b); }
  template <int bits>
  static R shift_right32(R a) {
    return _mm_srai_epi32(a, bits);
  }
  static R low64(R a, R b) { return _mm_unpacklo_epi64(a, b); }
  static R high64(R a, R b) { return _mm_unpackhi_epi64(a, b); }
  static R even32(R a, R b) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
  }
  static R odd32(R a, R b) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
  }
  static R packs32(R a, R b) { return _mm_packs_epi32(a, b); }
  static R packus16(R a, R b) { return _mm_packus_epi16(a, b); }
  static void store(uint8_t* out, R bytes) { _mm_storeu_si128(reinterpret_cast<R*>(out), bytes); }
  static void store_chroma(uint8_t* u, uint8_t* v, R u16, R v16) {
    _mm_storel_epi64(reinterpret_cast<R*>(u), _mm_packus_epi16(u16, u16));
    _mm_storel_epi64(reinterpret_cast<R*>(v), _mm_packus_epi16(v16, v16));
  }
};

}  // namespace

uint32_t convert_pair_sse2(const uint8_t* a, const uint8_t* b, uint32_t width, uint8_t* ya, uint8_t* yb, uint8_t* u,
                           uint8_t* v, const YuvWeights& w) {
  return YuvStep<Sse2>::convert_pair(a, b, width, ya, yb, u, v, w);
}

}  // namespace pv::os::media
