#include <immintrin.h>

#include "export/compositor/bilinear_rows.h"

// Only what follows is built for AVX2: nothing of another header is emitted here for a processor without it.
#pragma GCC push_options
#pragma GCC target("avx2")

namespace pv::export_compositor::cpu {
namespace {

// Pixels k and k + 1 in the low and high lanes: each lane's four 32-bit channels, the SSE2 step's arithmetic.
inline __m256i two_pixels(const uint16_t* blended, const uint32_t* texels, const int32_t* weights, uint32_t k) {
  const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blended + size_t{texels[k]} * 4));
  const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blended + size_t{texels[k + 1]} * 4));
  const __m256i pairs = _mm256_inserti128_si256(_mm256_castsi128_si256(left), right, 1);
  const __m256i interleaved = _mm256_unpacklo_epi16(pairs, _mm256_srli_si256(pairs, 8));
  const __m256i both = _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(weights + k)));
  const __m256i spread = _mm256_permutevar8x32_epi32(both, _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1));
  return _mm256_srli_epi32(_mm256_madd_epi16(interleaved, spread), 14);
}

}  // namespace

uint32_t blend_rows_avx2(const uint8_t* top, const uint8_t* bottom, uint32_t from, uint32_t to, int top_weight,
                         int bottom_weight, uint16_t* out) {
  const __m256i wt = _mm256_set1_epi16(static_cast<short>(top_weight)),
                wb = _mm256_set1_epi16(static_cast<short>(bottom_weight));
  // Four texels of each row widened to 16 bits, in order.
  auto blend = [&](const uint8_t* t, const uint8_t* b) {
    const __m256i wide_t = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
    const __m256i wide_b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
    return _mm256_add_epi16(_mm256_mullo_epi16(wide_t, wt), _mm256_mullo_epi16(wide_b, wb));
  };
  uint32_t x = from;
  for (; x + 8 <= to + 1; x += 8) {
    const size_t at = size_t{x} * 4;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at), blend(top + at, bottom + at));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at + 16), blend(top + at + 16, bottom + at + 16));
  }
  return x;
}

uint32_t interpolate_row_avx2(const uint16_t* blended, const uint32_t* texels, const int32_t* weights, uint32_t width,
                              uint32_t alpha_bits, uint32_t* out) {
  const __m256i alpha = _mm256_set1_epi32(static_cast<int32_t>(alpha_bits));
  // The packs work lane by lane: the low lane ends with pixels k, k + 2, k + 4, k + 6, the high one with the odd.
  const __m256i in_order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  const uint32_t end = width / 8 * 8;
  for (uint32_t k = 0; k < end; k += 8) {
    const __m256i a =
        _mm256_packs_epi32(two_pixels(blended, texels, weights, k), two_pixels(blended, texels, weights, k + 2));
    const __m256i b =
        _mm256_packs_epi32(two_pixels(blended, texels, weights, k + 4), two_pixels(blended, texels, weights, k + 6));
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(a, b), in_order);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_or_si256(bytes, alpha));
  }
  return end;
}

}  // namespace pv::export_compositor::cpu

#pragma GCC pop_options
