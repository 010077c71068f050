#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "os/media/yuv_to_bgra.h"

using namespace pv::os::media;

namespace {

struct Matrix {
  double kr, kb;
};
constexpr Matrix bt601{0.299, 0.114}, bt709{0.2126, 0.0722}, bt2020{0.2627, 0.0593};

// The colour formulas in floating point: R, G, B of one Y, U, V.
std::array<double, 3> reference(const Matrix& m, bool full, int y, int u, int v) {
  const double luma = full ? y / 255.0 : (y - 16) / 219.0;
  const double pb = (u - 128) / (full ? 255.0 : 224.0), pr = (v - 128) / (full ? 255.0 : 224.0);
  const double r = luma + 2 * (1 - m.kr) * pr, b = luma + 2 * (1 - m.kb) * pb;
  const double g = (luma - m.kr * r - m.kb * b) / (1 - m.kr - m.kb);
  auto byte = [](double c) { return std::clamp(c, 0.0, 1.0) * 255; };
  return {byte(r), byte(g), byte(b)};
}

// A frame of one colour, its planes owned by the vectors.
struct Frame {
  std::vector<uint8_t> y, u, v;
  AVFrame frame{};
  Frame(int width, int height, int format, AVColorSpace space, AVColorRange range, int Y, int U, int V)
      : y(size_t(width) * height, uint8_t(Y)),
        u(size_t((width + 1) / 2) * ((height + 1) / 2), uint8_t(U)),
        v(u.size(), uint8_t(V)) {
    frame.width = width, frame.height = height, frame.format = format;
    frame.colorspace = space, frame.color_range = range;
    frame.data[0] = y.data(), frame.data[1] = u.data(), frame.data[2] = v.data();
    frame.linesize[0] = width, frame.linesize[1] = frame.linesize[2] = (width + 1) / 2;
  }
};

}  // namespace

TEST(YuvToBgra, FollowsEachMatrixAndRangeWithinRounding) {
  struct Case {
    AVColorSpace space;
    AVColorRange range;
    int format;
    Matrix matrix;
    bool full;
  } cases[] = {{AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_MPEG, AV_PIX_FMT_YUV420P, bt601, false},
               {AVCOL_SPC_SMPTE170M, AVCOL_RANGE_JPEG, AV_PIX_FMT_YUV420P, bt601, true},
               {AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, AV_PIX_FMT_YUVJ420P, bt601, true},
               {AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, AV_PIX_FMT_YUV420P, bt709, false},
               {AVCOL_SPC_BT709, AVCOL_RANGE_JPEG, AV_PIX_FMT_YUV420P, bt709, true},
               {AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_MPEG, AV_PIX_FMT_YUV420P, bt2020, false},
               {AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_JPEG, AV_PIX_FMT_YUV420P, bt2020, true}};
  struct Colour {
    int y, u, v;
  } colours[] = {{16, 128, 128}, {235, 128, 128}, {126, 128, 128}, {81, 90, 240},
                 {145, 54, 34},  {41, 240, 110},  {200, 100, 160}, {0, 0, 255}};
  for (const Case& c : cases)
    for (const Colour& colour : colours) {
      // Odd sizes: the last column and row take the chroma of the half block.
      Frame f(7, 5, c.format, c.space, c.range, colour.y, colour.u, colour.v);
      const size_t pitch = 7 * 4 + 4;
      std::vector<uint8_t> bgra(pitch * 5, 0);
      ASSERT_TRUE(yuv420_to_bgra(f.frame, bgra.data(), pitch)) << c.space << " " << c.range;
      const auto rgb = reference(c.matrix, c.full, colour.y, colour.u, colour.v);
      for (uint32_t row = 0; row < 5; ++row)
        for (uint32_t x = 0; x < 7; ++x) {
          const uint8_t* p = &bgra[row * pitch + x * 4];
          SCOPED_TRACE(testing::Message() << "space " << c.space << " range " << c.range << " format " << c.format
                                          << " yuv " << colour.y << "," << colour.u << "," << colour.v);
          // libyuv's fixed-point weights: within 4 (BT.2020's blue comes nearest to that), mostly 1.
          EXPECT_NEAR(p[2], rgb[0], 4);
          EXPECT_NEAR(p[1], rgb[1], 4);
          EXPECT_NEAR(p[0], rgb[2], 4);
          EXPECT_EQ(p[3], 255);
        }
    }
}

TEST(YuvToBgra, LeavesOtherFormatsAndMatricesToTheCaller) {
  struct Case {
    int format;
    AVColorSpace space;
  } cases[] = {{AV_PIX_FMT_YUV420P, AVCOL_SPC_FCC},
               {AV_PIX_FMT_YUV420P, AVCOL_SPC_SMPTE240M},
               {AV_PIX_FMT_NV12, AVCOL_SPC_BT709},
               {AV_PIX_FMT_YUV444P, AVCOL_SPC_BT709},
               {AV_PIX_FMT_YUV420P10LE, AVCOL_SPC_BT709}};
  for (const Case& c : cases) {
    Frame f(4, 4, c.format, c.space, AVCOL_RANGE_MPEG, 100, 100, 100);
    std::vector<uint8_t> bgra(4 * 4 * 4, 7);
    EXPECT_FALSE(yuv420_to_bgra(f.frame, bgra.data(), 16)) << c.format << " " << c.space;
    EXPECT_TRUE(std::all_of(bgra.begin(), bgra.end(), [](uint8_t b) { return b == 7; }));
  }
}
