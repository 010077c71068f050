#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "os/media/bgra_to_yuv.h"

using namespace pv::os::media;

namespace {

// The BT.709 formulas in floating point, for one pixel (luma) or a 2x2 average (chroma).
struct Yuv {
  double y, u, v;
};
Yuv reference(double r, double g, double b, bool full) {
  double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  double u = (b - y) / 1.8556, v = (r - y) / 1.5748;
  if (full) return {y, u + 128, v + 128};
  return {16 + y * 219 / 255, 128 + u * 224 / 255, 128 + v * 224 / 255};
}

}  // namespace

TEST(BgraToYuv, MatchesTheFormulasWithinRoundingOnEveryThreadCount) {
  const uint32_t w = 66, h = 38;  // odd pair counts, so bands split unevenly
  const size_t pitch = w * 4 + 8;
  std::vector<uint8_t> bgra(pitch * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &bgra[y * pitch + x * 4];
      p[0] = static_cast<uint8_t>(x * 37 + y * 11);
      p[1] = static_cast<uint8_t>(x * 5 + y * 29);
      p[2] = static_cast<uint8_t>(255 - x * 3 - y * 7);
      p[3] = 255;
    }
  for (bool full : {true, false}) {
    for (int threads : {1, 3, 8}) {
      SCOPED_TRACE(testing::Message() << "full " << full << " threads " << threads);
      std::vector<uint8_t> Y(w * h), U(w * h / 4), V(w * h / 4);
      BgraToYuvConverter converter(threads);
      converter.convert(bgra.data(), pitch, w, h,
                        PlanarYuv{Y.data(), int(w), U.data(), int(w / 2), V.data(), int(w / 2)}, full);
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
          const uint8_t* p = &bgra[y * pitch + x * 4];
          ASSERT_NEAR(Y[y * w + x], reference(p[2], p[1], p[0], full).y, 1.0) << x << "," << y;
        }
      for (uint32_t y = 0; y < h / 2; ++y)
        for (uint32_t x = 0; x < w / 2; ++x) {
          double r = 0, g = 0, b = 0;
          for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
              const uint8_t* p = &bgra[(2 * y + dy) * pitch + (2 * x + dx) * 4];
              r += p[2] / 4.0;
              g += p[1] / 4.0;
              b += p[0] / 4.0;
            }
          auto ref = reference(r, g, b, full);
          ASSERT_NEAR(U[y * (w / 2) + x], std::clamp(ref.u, 0.0, 255.0), 1.0) << x << "," << y;
          ASSERT_NEAR(V[y * (w / 2) + x], std::clamp(ref.v, 0.0, 255.0), 1.0) << x << "," << y;
        }
    }
  }
}

TEST(BgraToYuv, GreyStaysNeutralAndExtremesStayInRange) {
  struct Case {
    uint8_t b, g, r;
    bool full;
    int y, u, v;
  } cases[] = {{0, 0, 0, true, 0, 128, 128},          {255, 255, 255, true, 255, 128, 128},
               {128, 128, 128, true, 128, 128, 128},  {0, 0, 0, false, 16, 128, 128},
               {255, 255, 255, false, 235, 128, 128}, {255, 0, 0, true, 18, 255, 116},
               {0, 0, 255, true, 54, 99, 255}};
  for (const auto& c : cases) {
    uint8_t px[2 * 2 * 4];
    for (int i = 0; i < 4; ++i) {
      px[i * 4] = c.b;
      px[i * 4 + 1] = c.g;
      px[i * 4 + 2] = c.r;
      px[i * 4 + 3] = 255;
    }
    uint8_t Y[4], U, V;
    bgra_to_yuv420_rows(px, 8, 2, 0, 2, PlanarYuv{Y, 2, &U, 1, &V, 1}, c.full);
    EXPECT_EQ(Y[0], c.y) << int(c.b) << "," << int(c.g) << "," << int(c.r);
    EXPECT_EQ(Y[3], c.y);
    EXPECT_NEAR(U, c.u, 1) << int(c.b) << "," << int(c.g) << "," << int(c.r);
    EXPECT_NEAR(V, c.v, 1) << int(c.b) << "," << int(c.g) << "," << int(c.r);
  }
}

// Converting only a changed rectangle into planes that held the image before gives the very bytes a whole
// conversion of the new image gives, for rectangles at odd places, at the edges and of one pixel.
TEST(BgraToYuv, AConvertedRectangleMatchesAWholeConversion) {
  const uint32_t w = 70, h = 40;  // the vector loop takes 16 pixels: 70 leaves a tail for the scalar loop
  const size_t pitch = w * 4;
  auto image = [&](int seed) {
    std::vector<uint8_t> bgra(pitch * h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c)
          bgra[y * pitch + x * 4 + c] = static_cast<uint8_t>(x * (7 + c) + y * 13 + seed * 101);
    return bgra;
  };
  struct Planes {
    std::vector<uint8_t> y = std::vector<uint8_t>(w * h), u = std::vector<uint8_t>(w * h / 4),
                         v = std::vector<uint8_t>(w * h / 4);
    PlanarYuv out() { return PlanarYuv{y.data(), int(w), u.data(), int(w / 2), v.data(), int(w / 2)}; }
  };
  const std::vector<uint8_t> before = image(1);
  const pv::PixelRect cases[] = {{0, 0, w, h},    {3, 5, 17, 9},  {0, 0, 1, 1},  {69, 39, 1, 1},
                                 {33, 0, 37, 40}, {10, 11, 2, 2}, {1, 1, 68, 38}};
  for (const pv::PixelRect& rect : cases) {
    SCOPED_TRACE(testing::Message() << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height);
    // The new image differs from the old one in the rectangle only.
    std::vector<uint8_t> after = before;
    const std::vector<uint8_t> other = image(2);
    for (uint32_t y = rect.y; y < rect.bottom(); ++y)
      std::copy_n(&other[y * pitch + rect.x * 4], rect.width * 4, &after[y * pitch + rect.x * 4]);
    Planes partial, whole;
    bgra_to_yuv420_rows(before.data(), pitch, w, 0, h, partial.out(), true);
    bgra_to_yuv420_rect(after.data(), pitch, rect, partial.out(), true);
    bgra_to_yuv420_rows(after.data(), pitch, w, 0, h, whole.out(), true);
    EXPECT_EQ(partial.y, whole.y);
    EXPECT_EQ(partial.u, whole.u);
    EXPECT_EQ(partial.v, whole.v);
  }
}

// The SSE2 and AVX2 steps give the plain loop's bytes, on widths that leave tails for each narrower step and
// with anything in the fourth byte.
TEST(BgraToYuv, EveryStepGivesThePlainLoopsBytes) {
  std::vector<YuvSteps> steps{YuvSteps::sse2};
  if (widest_yuv_steps() == YuvSteps::avx2) steps.push_back(YuvSteps::avx2);
  for (uint32_t w : {2u, 16u, 30u, 32u, 34u, 48u, 66u, 100u, 1920u}) {
    const uint32_t h = 6;
    const size_t pitch = w * 4 + 4;
    std::vector<uint8_t> bgra(pitch * h);
    for (size_t i = 0; i < bgra.size(); ++i) bgra[i] = static_cast<uint8_t>((i * 2654435761u) >> 11);
    for (bool full : {true, false}) {
      auto convert = [&](YuvSteps with) {
        std::vector<uint8_t> planes(w * h * 3 / 2);
        uint8_t *y = planes.data(), *u = y + w * h, *v = u + w * h / 4;
        bgra_to_yuv420_rows(bgra.data(), pitch, w, 0, h, PlanarYuv{y, int(w), u, int(w / 2), v, int(w / 2)}, full,
                            with);
        return planes;
      };
      const std::vector<uint8_t> plain = convert(YuvSteps::plain);
      for (YuvSteps s : steps) EXPECT_EQ(convert(s), plain) << "width " << w << " full " << full << " steps " << int(s);
    }
  }
}
