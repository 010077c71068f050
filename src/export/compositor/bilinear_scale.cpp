#include "export/compositor/bilinear_scale.h"

#include "export/compositor/bilinear_rows.h"

#include <pixman.h>

#include <algorithm>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pv::export_compositor::cpu {

#if defined(__SSE2__)
namespace {

// Where pixman's bilinear fast path starts sampling for canvas pixel p under v -> scale * v + offset (16.16):
// the point transform of p's centre, rounded as pixman_transform_point_3d rounds it, less half a texel.
int64_t first_sample(pixman_fixed_t scale, pixman_fixed_t offset, int64_t p) {
  return scale * p + offset + ((int64_t{scale} * 0x8000 + 0x8000) >> 16) - 0x8000;
}

const uint8_t* row_of(const ImageView& image, int64_t y) {
  return image.pixels + static_cast<size_t>(std::clamp<int64_t>(y, 0, image.height - 1)) * image.stride;
}

// Texel columns [from, to] of two rows blended by 7-bit weights, four 16-bit channels a texel (eight texels a
// step with AVX2).
void blend_rows(const uint8_t* top, const uint8_t* bottom, uint32_t from, uint32_t to, int top_weight,
                int bottom_weight, uint16_t* out, [[maybe_unused]] bool avx2) {
  uint32_t x = from;
#if defined(__x86_64__)
  if (avx2) x = blend_rows_avx2(top, bottom, from, to, top_weight, bottom_weight, out);
#endif
  const __m128i zero = _mm_setzero_si128();
  const __m128i wt = _mm_set1_epi16(static_cast<short>(top_weight)),
                wb = _mm_set1_epi16(static_cast<short>(bottom_weight));
  auto blend = [&](__m128i t, __m128i b) { return _mm_add_epi16(_mm_mullo_epi16(t, wt), _mm_mullo_epi16(b, wb)); };
  for (; x + 4 <= to + 1; x += 4) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + size_t{x} * 4));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + size_t{x} * 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t{x} * 4),
                     blend(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(b, zero)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t{x} * 4 + 8),
                     blend(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(b, zero)));
  }
  for (; x <= to; ++x) {
    int32_t t = 0, b = 0;
    std::copy_n(top + size_t{x} * 4, 4, reinterpret_cast<uint8_t*>(&t));
    std::copy_n(bottom + size_t{x} * 4, 4, reinterpret_cast<uint8_t*>(&b));
    _mm_storel_epi64(
        reinterpret_cast<__m128i*>(out + size_t{x} * 4),
        blend(_mm_unpacklo_epi8(_mm_cvtsi32_si128(t), zero), _mm_unpacklo_epi8(_mm_cvtsi32_si128(b), zero)));
  }
}

// One output pixel's channels (32-bit) from its blended texel pair and weights (128 - w, w).
inline __m128i pixel_at(const uint16_t* blended, uint32_t texel, int32_t weights) {
  const __m128i pair = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blended + size_t{texel} * 4));
  const __m128i interleaved = _mm_unpacklo_epi16(pair, _mm_srli_si128(pair, 8));
  return _mm_srli_epi32(_mm_madd_epi16(interleaved, _mm_set1_epi32(weights)), 14);
}

// The mask's bytes from canvas pixel (x, y) on.
const uint8_t* mask_row(const ImageView& mask, uint32_t x, uint32_t y) {
  return mask.pixels + (static_cast<int64_t>(y) - mask.origin_y) * static_cast<int64_t>(mask.stride) +
         (static_cast<int64_t>(x) - mask.origin_x);
}

// Four pixels' 16-bit channels (two in `a`, two in `b`) times one less their coverage, rounded as pixman's
// multiply rounds ((v * c + 128) * 257 >> 16, v * c / 255 to the nearest); alpha is set afterwards.
inline void darken(__m128i& a, __m128i& b, const uint8_t* coverage) {
  int32_t bytes = 0;
  std::copy_n(coverage, 4, reinterpret_cast<uint8_t*>(&bytes));
  const __m128i spread = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), _mm_setzero_si128()),
                                            _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), _mm_setzero_si128()));
  const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(255), spread);  // [k0 k0 k1 k1 k2 k2 k3 k3]
  auto times = [](__m128i v, __m128i k) {
    return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(v, k), _mm_set1_epi16(128)), _mm_set1_epi16(257));
  };
  a = times(a, _mm_unpacklo_epi32(keep, keep));
  b = times(b, _mm_unpackhi_epi32(keep, keep));
}

}  // namespace

bool scale_bilinear(const Layer& layer, uint32_t top, uint32_t bottom) {
  const Source& source = layer.source;
  const ImageView& image = source.image;
  const bool darkened = layer.op == Operator::darkened_source;
  const bool plain = layer.op == Operator::source && !layer.masked;
  if (darkened && !(layer.masked && layer.mask.kind == Source::Kind::image && !layer.mask.scaled &&
                    layer.mask.image.format == PixelFormat::alpha && image.format == PixelFormat::bgrx))
    return false;
  if (!(plain || darkened) || source.kind != Source::Kind::image || !source.scaled ||
      layer.target.format != PixelFormat::bgra_premultiplied ||
      (image.format != PixelFormat::bgrx && image.format != PixelFormat::bgra_premultiplied) || image.width < 2 ||
      image.height < 1)
    return false;
  const pixman_fixed_t ux = pixman_double_to_fixed(source.to_texels.x.scale);
  const pixman_fixed_t uy = pixman_double_to_fixed(source.to_texels.y.scale);
  if (ux <= 0 || uy <= 0) return false;
  if (layer.rect.width == 0 || top >= bottom) return true;
  const pixman_fixed_t ox = pixman_double_to_fixed(source.to_texels.x.offset);
  const pixman_fixed_t oy = pixman_double_to_fixed(source.to_texels.y.offset);

  // Each pixel's left texel and weights; the edges repeat the border texel (its weight all on it).
  const uint32_t width = layer.rect.width, last = image.width - 1;
  thread_local std::vector<uint32_t> texels;
  thread_local std::vector<int32_t> weights;
  texels.resize(width);
  weights.resize(width);
  const int64_t vx0 = first_sample(ux, ox, layer.rect.x), last_start = int64_t{last} << 16;
  uint32_t from = last, to = 0;
  for (uint32_t k = 0; k < width; ++k) {
    const int64_t vx = vx0 + int64_t{k} * ux;
    int32_t w = 0;
    uint32_t texel = 0;
    if (vx >= last_start) {
      texel = last - 1, w = 128;
    } else if (vx >= 0) {
      texel = static_cast<uint32_t>(vx >> 16), w = static_cast<int32_t>((vx & 0xffff) >> 9);
    }
    texels[k] = texel;
    weights[k] = (128 - w) | (w << 16);
    from = std::min(from, texel), to = std::max(to, texel + 1);
  }

  thread_local std::vector<uint16_t> blended;
  blended.resize((size_t{image.width} + 1) * 4);
  const bool opaque = image.format == PixelFormat::bgrx;
  static const bool avx2 = os::processor_has_avx2();
  const __m128i alpha = _mm_set1_epi32(opaque ? static_cast<int32_t>(0xff000000u) : 0);
  for (uint32_t y = top; y < bottom; ++y) {
    const int64_t vy = first_sample(uy, oy, y);
    const int bottom_weight = static_cast<int>((vy >> 9) & 127);
    const int64_t y1 = vy >> 16;
    blend_rows(row_of(image, y1), row_of(image, y1 + 1), from, to, 128 - bottom_weight, bottom_weight, blended.data(),
               avx2);
    auto* out = reinterpret_cast<uint32_t*>(layer.target.pixels +
                                            (static_cast<int64_t>(y) - layer.target.origin_y) * layer.target.stride) +
                (static_cast<int64_t>(layer.rect.x) - layer.target.origin_x);
    const uint8_t* shade = darkened ? mask_row(layer.mask.image, layer.rect.x, y) : nullptr;
    uint32_t k = 0;
#if defined(__x86_64__)
    if (!shade && avx2)
      k = interpolate_row_avx2(blended.data(), texels.data(), weights.data(), width, opaque ? 0xff000000u : 0, out);
#endif
    for (; k + 4 <= width; k += 4) {
      __m128i a = _mm_packs_epi32(pixel_at(blended.data(), texels[k], weights[k]),
                                  pixel_at(blended.data(), texels[k + 1], weights[k + 1]));
      __m128i b = _mm_packs_epi32(pixel_at(blended.data(), texels[k + 2], weights[k + 2]),
                                  pixel_at(blended.data(), texels[k + 3], weights[k + 3]));
      if (shade) darken(a, b, shade + k);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_or_si128(_mm_packus_epi16(a, b), alpha));
    }
    for (; k < width; ++k) {
      __m128i p = _mm_packs_epi32(pixel_at(blended.data(), texels[k], weights[k]), _mm_setzero_si128());
      if (shade) {
        const uint8_t four[4] = {shade[k], 0, 0, 0};
        __m128i unused = _mm_setzero_si128();
        darken(p, unused, four);
      }
      out[k] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_or_si128(_mm_packus_epi16(p, p), alpha)));
    }
  }
  return true;
}

#else

bool scale_bilinear(const Layer&, uint32_t, uint32_t) { return false; }

#endif

}  // namespace pv::export_compositor::cpu
