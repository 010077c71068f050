#include <immintrin.h>

#include "os/media/bgra_to_yuv_steps.h"

// Only what follows is built for AVX2, the step's template included: no inline function of another header is
// emitted here in an AVX2 build that a processor without it could end up running.
#pragma GCC push_options
#pragma GCC target("avx2")

#include "os/media/bgra_to_yuv_step.h"

namespace pv::os::media {
namespace {

// Two 128-bit lanes that each work as the SSE2 step does: a register holds four pixels of the first 16 in its
// low lane and the same four of the next 16 in its high lane, so the lanes' results are the output's halves.
struct Avx2 {
  using R = __m256i;
  static constexpr uint32_t pixels = 32;

  static R per_pixel(int b, int g, int r) {
    const auto sb = static_cast<short>(b), sg = static_cast<short>(g), sr = static_cast<short>(r);
    return _mm256_setr_epi16(sb, sg, sr, 0, sb, sg, sr, 0, sb, sg, sr, 0, sb, sg, sr, 0);
  }
  static R set32(int v) { return _mm256_set1_epi32(v); }
  // Pixels 4i..4i+3 in the low lane, 16+4i..16+4i+3 in the high one.
  static R load(const uint8_t* row, int i) {
    const auto* low = reinterpret_cast<const __m128i*>(row + 16 * i);
    const auto* high = reinterpret_cast<const __m128i*>(row + 64 + 16 * i);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(low)), _mm_loadu_si128(high), 1);
  }
  static R widen_low(R a) { return _mm256_unpacklo_epi8(a, _mm256_setzero_si256()); }
  static R widen_high(R a) { return _mm256_unpackhi_epi8(a, _mm256_setzero_si256()); }
  static R madd16(R a, R b) { return _mm256_madd_epi16(a, b); }
  static R add16(R a, R b) { return _mm256_add_epi16(a, b); }
  static R add32(R a, R b) { return _mm256_add_epi32(a, b); }
  template <int bits>
  static R shift_right32(R a) {
    return _mm256_srai_epi32(a, bits);
  }
  static R low64(R a, R b) { return _mm256_unpacklo_epi64(a, b); }
  static R high64(R a, R b) { return _mm256_unpackhi_epi64(a, b); }
  static R even32(R a, R b) {
    return _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
  }
  static R odd32(R a, R b) {
    return _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
  }
  static R packs32(R a, R b) { return _mm256_packs_epi32(a, b); }
  static R packus16(R a, R b) { return _mm256_packus_epi16(a, b); }
  static void store(uint8_t* out, R bytes) { _mm256_storeu_si256(reinterpret_cast<R*>(out), bytes); }
  // Each lane packs its eight U then eight V bytes; the 64-bit quarters reordered put U 0..15, then V 0..15.
  static void store_chroma(uint8_t* u, uint8_t* v, R u16, R v16) {
    const R ordered = _mm256_permute4x64_epi64(_mm256_packus_epi16(u16, v16), _MM_SHUFFLE(3, 1, 2, 0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(u), _mm256_castsi256_si128(ordered));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v), _mm256_extracti128_si256(ordered, 1));
  }
};

}  // namespace

uint32_t convert_pair_avx2(const uint8_t* a, const uint8_t* b, uint32_t width, uint8_t* ya, uint8_t* yb, uint8_t* u,
                           uint8_t* v, const YuvWeights& w) {
  return YuvStep<Avx2>::convert_pair(a, b, width, ya, yb, u, v, w);
}

}  // namespace pv::os::media

#pragma GCC pop_options
