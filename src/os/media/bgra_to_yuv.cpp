#include "os/media/bgra_to_yuv.h"

#include <algorithm>

#include "os/media/bgra_to_yuv_steps.h"

namespace pv::os::media {
namespace {

// BT.709 weights in 1/32768: Kr 0.2126, Kg 0.7152, Kb 0.0722; Cb = (B - Y) / 1.8556, Cr = (R - Y) / 1.5748.
// Each row of weights sums exactly to 32768 (luma) or 0 (chroma), so grey stays grey.
YuvWeights weights(bool full_range) {
  if (full_range) return {6966, 23436, 2366, 0, -3754, -12630, 16384, 16384, -14882, -1502};
  // Studio range: luma 16..235 (219 steps), chroma 16..240 (224 steps).
  return {5983, 20127, 2032, 16, -3298, -11094, 14392, 14392, -13073, -1319};
}

inline uint8_t clamp_u8(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Columns [x_begin, width) of one row pair, one pixel at a time.
void convert_pair_scalar(const uint8_t* a, const uint8_t* b, uint32_t x_begin, uint32_t width, uint8_t* ya, uint8_t* yb,
                         uint8_t* u, uint8_t* v, const YuvWeights& w) {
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

}  // namespace

YuvSteps widest_yuv_steps() {
#if defined(__x86_64__)
  return os::processor_has_avx2() ? YuvSteps::avx2 : YuvSteps::sse2;
#else
  return YuvSteps::plain;
#endif
}

void bgra_to_yuv420_rows(const uint8_t* bgra, size_t pitch, uint32_t width, uint32_t row_begin, uint32_t row_end,
                         const PlanarYuv& out, bool full_range) {
  static const YuvSteps widest = widest_yuv_steps();
  bgra_to_yuv420_rows(bgra, pitch, width, row_begin, row_end, out, full_range, widest);
}

void bgra_to_yuv420_rows(const uint8_t* bgra, size_t pitch, uint32_t width, uint32_t row_begin, uint32_t row_end,
                         const PlanarYuv& out, bool full_range, YuvSteps steps) {
  const YuvWeights w = weights(full_range);
  for (uint32_t row = row_begin; row < row_end; row += 2) {
    const uint8_t* a = bgra + row * pitch;
    const uint8_t* b = a + pitch;
    uint8_t* ya = out.y + static_cast<ptrdiff_t>(row) * out.y_pitch;
    uint8_t* yb = ya + out.y_pitch;
    uint8_t* u = out.u + static_cast<ptrdiff_t>(row / 2) * out.u_pitch;
    uint8_t* v = out.v + static_cast<ptrdiff_t>(row / 2) * out.v_pitch;
    // The widest step first, each narrower one on what is left of the row (an even number of pixels in).
    uint32_t x = 0;
#if defined(__x86_64__)
    if (steps == YuvSteps::avx2) x = convert_pair_avx2(a, b, width, ya, yb, u, v, w);
    if (steps != YuvSteps::plain)
      x += convert_pair_sse2(a + 4 * x, b + 4 * x, width - x, ya + x, yb + x, u + x / 2, v + x / 2, w);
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
