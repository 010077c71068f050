#include "os/media/bgra_to_yuv.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pv::os::media {
namespace {

// BT.709 weights in 1/32768: Kr 0.2126, Kg 0.7152, Kb 0.0722; Cb = (B - Y) / 1.8556, Cr = (R - Y) / 1.5748.
// Each row of weights sums exactly to 32768 (luma) or 0 (chroma), so grey stays grey.
struct Weights {
  int yr, yg, yb, y_offset;
  int ur, ug, ub, vr, vg, vb;
};

Weights weights(bool full_range) {
  if (full_range) return {6966, 23436, 2366, 0, -3754, -12630, 16384, 16384, -14882, -1502};
  // Studio range: luma 16..235 (219 steps), chroma 16..240 (224 steps).
  return {5983, 20127, 2032, 16, -3298, -11094, 14392, 14392, -13073, -1319};
}

inline uint8_t clamp_u8(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Columns [x_begin, width) of one row pair, one pixel at a time.
void convert_pair_scalar(const uint8_t* a, const uint8_t* b, uint32_t x_begin, uint32_t width, uint8_t* ya, uint8_t* yb,
                         uint8_t* u, uint8_t* v, const Weights& w) {
  for (uint32_t x = x_begin; x < width; ++x) {
    ya[x] = static_cast<uint8_t>(((w.yr * a[4 * x + 2] + w.yg * a[4 * x + 1] + w.yb * a[4 * x] + 16384) >> 15) +
                                 w.y_offset);
    yb[x] = static_cast<uint8_t>(((w.yr * b[4 * x + 2] + w.yg * b[4 * x + 1] + w.yb * b[4 * x] + 16384) >> 15) +
                                 w.y_offset);
  }
  for (uint32_t x = x_begin / 2; x < width / 2; ++x) {
    const int sb = a[8 * x] + a[8 * x + 4] + b[8 * x] + b[8 * x + 4];
    const int sg = a[8 * x + 1] + a[8 * x + 5] + b[8 * x + 1] + b[8 * x + 5];
    const int sr = a[8 * x + 2] + a[8 * x + 6] + b[8 * x + 2] + b[8 * x + 6];
    // Sums of four pixels: divide by 4 * 32768 with rounding.
    u[x] = clamp_u8(((w.ur * sr + w.ug * sg + w.ub * sb + 65536) >> 17) + 128);
    v[x] = clamp_u8(((w.vr * sr + w.vg * sg + w.vb * sb + 65536) >> 17) + 128);
  }
}

#if defined(__SSE2__)
// The same integer arithmetic as the scalar loop, 16 pixels at a time, so both give identical bytes. Pixels
// are widened to 16 bits and multiplied with the weights in B, G, R, X order by pmaddwd; the fourth byte gets
// weight 0 (it may hold anything).
constexpr uint32_t kVectorPixels = 16;

struct VectorWeights {
  __m128i y, u, v, y_offset;
};

VectorWeights vector_weights(const Weights& w) {
  auto lanes = [](int b, int g, int r) {
    return _mm_setr_epi16(static_cast<short>(b), static_cast<short>(g), static_cast<short>(r), 0, static_cast<short>(b),
                          static_cast<short>(g), static_cast<short>(r), 0);
  };
  return {lanes(w.yb, w.yg, w.yr), lanes(w.ub, w.ug, w.ur), lanes(w.vb, w.vg, w.vr), _mm_set1_epi32(w.y_offset)};
}

// Adds neighbouring 32-bit lanes: [a0+a1, a2+a3, b0+b1, b2+b3].
inline __m128i pair_sums(__m128i a, __m128i b) {
  const __m128 fa = _mm_castsi128_ps(a), fb = _mm_castsi128_ps(b);
  const __m128i even = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1)));
  return _mm_add_epi32(even, odd);
}

// Luma of four pixels (one 16-byte load) as 32-bit values.
inline __m128i luma4(__m128i pixels, const VectorWeights& w) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(pixels, zero), w.y);
  const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(pixels, zero), w.y);
  const __m128i sum = pair_sums(lo, hi);
  return _mm_add_epi32(_mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(16384)), 15), w.y_offset);
}

// Sixteen luma bytes of one row.
inline void store_luma16(const __m128i px[4], uint8_t* out, const VectorWeights& w) {
  const __m128i first = _mm_packs_epi32(luma4(px[0], w), luma4(px[1], w));
  const __m128i second = _mm_packs_epi32(luma4(px[2], w), luma4(px[3], w));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(first, second));
}

// Sums of the two 2x2 blocks of four pixels of rows a and b, as 16-bit B, G, R, X of block 0 then block 1.
inline __m128i block_sums(__m128i a, __m128i b) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));  // pixels 0, 1
  const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));  // pixels 2, 3
  return _mm_add_epi16(_mm_unpacklo_epi64(lo, hi), _mm_unpackhi_epi64(lo, hi));
}

// Eight chroma bytes of one plane from eight block sums (two per entry of `blocks`).
inline void store_chroma8(const __m128i blocks[4], __m128i weight, uint8_t* out) {
  const __m128i round = _mm_set1_epi32(65536), centre = _mm_set1_epi32(128);
  auto finish = [&](__m128i sums) { return _mm_add_epi32(_mm_srai_epi32(_mm_add_epi32(sums, round), 17), centre); };
  const __m128i first = finish(pair_sums(_mm_madd_epi16(blocks[0], weight), _mm_madd_epi16(blocks[1], weight)));
  const __m128i second = finish(pair_sums(_mm_madd_epi16(blocks[2], weight), _mm_madd_epi16(blocks[3], weight)));
  const __m128i packed = _mm_packs_epi32(first, second);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(packed, packed));
}

// Columns [0, width rounded down to 16) of one row pair; answers where the scalar loop takes over.
uint32_t convert_pair_vector(const uint8_t* a, const uint8_t* b, uint32_t width, uint8_t* ya, uint8_t* yb, uint8_t* u,
                             uint8_t* v, const VectorWeights& w) {
  const uint32_t end = width / kVectorPixels * kVectorPixels;
  for (uint32_t x = 0; x < end; x += kVectorPixels) {
    __m128i pa[4], pb[4], blocks[4];
    for (int i = 0; i < 4; ++i) {
      pa[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 4 * x + 16 * i));
      pb[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 4 * x + 16 * i));
      blocks[i] = block_sums(pa[i], pb[i]);
    }
    store_luma16(pa, ya + x, w);
    store_luma16(pb, yb + x, w);
    store_chroma8(blocks, w.u, u + x / 2);
    store_chroma8(blocks, w.v, v + x / 2);
  }
  return end;
}
#endif

}  // namespace

void bgra_to_yuv420_rows(const uint8_t* bgra, size_t pitch, uint32_t width, uint32_t row_begin, uint32_t row_end,
                         const PlanarYuv& out, bool full_range) {
  const Weights w = weights(full_range);
#if defined(__SSE2__)
  const VectorWeights vw = vector_weights(w);
#endif
  for (uint32_t row = row_begin; row < row_end; row += 2) {
    const uint8_t* a = bgra + row * pitch;
    const uint8_t* b = a + pitch;
    uint8_t* ya = out.y + static_cast<ptrdiff_t>(row) * out.y_pitch;
    uint8_t* yb = ya + out.y_pitch;
    uint8_t* u = out.u + static_cast<ptrdiff_t>(row / 2) * out.u_pitch;
    uint8_t* v = out.v + static_cast<ptrdiff_t>(row / 2) * out.v_pitch;
    uint32_t x = 0;
#if defined(__SSE2__)
    x = convert_pair_vector(a, b, width, ya, yb, u, v, vw);
#endif
    convert_pair_scalar(a, b, x, width, ya, yb, u, v, w);
  }
}

void bgra_to_yuv420_rect(const uint8_t* bgra, size_t pitch, const PixelRect& rect, const PlanarYuv& out,
                         bool full_range) {
  if (rect.empty()) return;
  // Out to whole chroma blocks; an even-sized picture holds them.
  const uint32_t x0 = rect.x & ~1u, y0 = rect.y & ~1u;
  const uint32_t x1 = (rect.right() + 1) & ~1u, y1 = (rect.bottom() + 1) & ~1u;
  const PlanarYuv at{out.y + static_cast<ptrdiff_t>(y0) * out.y_pitch + x0,         out.y_pitch,
                     out.u + static_cast<ptrdiff_t>(y0 / 2) * out.u_pitch + x0 / 2, out.u_pitch,
                     out.v + static_cast<ptrdiff_t>(y0 / 2) * out.v_pitch + x0 / 2, out.v_pitch};
  bgra_to_yuv420_rows(bgra + y0 * pitch + size_t{x0} * 4, pitch, x1 - x0, 0, y1 - y0, at, full_range);
}

BgraToYuvConverter::BgraToYuvConverter(int threads) {
  for (int i = 1; i < std::max(1, threads); ++i) helpers_.emplace_back([this, i] { helper(i); });
}

BgraToYuvConverter::~BgraToYuvConverter() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  start_.notify_all();
  for (auto& t : helpers_) t.join();
}

void BgraToYuvConverter::helper(int index) {
  uint64_t seen = 0;
  for (;;) {
    std::function<void(int)> job;
    {
      std::unique_lock lock(mutex_);
      start_.wait(lock, [&] { return quit_ || generation_ != seen; });
      if (quit_) return;
      seen = generation_;
      job = job_;
    }
    job(index);
    std::lock_guard lock(mutex_);
    if (--pending_ == 0) done_.notify_all();
  }
}

void BgraToYuvConverter::convert(const uint8_t* bgra, size_t pitch, uint32_t width, uint32_t height,
                                 const PlanarYuv& out, bool full_range) {
  const int parts = static_cast<int>(helpers_.size()) + 1;
  const uint32_t pairs = height / 2;
  auto band = [=](int index) {
    uint32_t begin = pairs * static_cast<uint32_t>(index) / static_cast<uint32_t>(parts) * 2;
    uint32_t end = pairs * static_cast<uint32_t>(index + 1) / static_cast<uint32_t>(parts) * 2;
    bgra_to_yuv420_rows(bgra, pitch, width, begin, end, out, full_range);
  };
  if (parts == 1) {
    band(0);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    job_ = band;
    pending_ = parts - 1;
    ++generation_;
  }
  start_.notify_all();
  band(0);
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return pending_ == 0; });
}

}  // namespace pv::os::media
