#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "compositor/background_blur.h"

using namespace pv::compositor;
using namespace pv::os::gpu;

namespace {

// The two passes on the CPU: Gaussian taps with repeated borders, rounded to 8 bits between the passes.
std::vector<uint8_t> model_blur(const std::vector<uint8_t>& grey, uint32_t w, uint32_t h, float amount) {
  BlurUniforms u = blur_uniforms(w, h, amount);
  int r = std::min(static_cast<int>(u.radius), max_blur_radius);
  float s = std::max(u.sigma, 0.001f);
  auto pass = [&](const std::vector<uint8_t>& in, int ax, int ay) {
    std::vector<uint8_t> out(in.size());
    for (int y = 0; y < static_cast<int>(h); ++y)
      for (int x = 0; x < static_cast<int>(w); ++x) {
        double sum = 0, weights = 0;
        for (int i = -r; i <= r; ++i) {
          int sx = std::clamp(x + i * ax, 0, static_cast<int>(w) - 1), sy = std::clamp(y + i * ay, 0, static_cast<int>(h) - 1);
          double wt = std::exp(-(i * i) / (2.0 * s * s));
          sum += wt * in[sy * w + sx] / 255.0;
          weights += wt;
        }
        out[y * w + x] = static_cast<uint8_t>(std::lround(sum / weights * 255));
      }
    return out;
  };
  return pass(pass(grey, 1, 0), 0, 1);
}

struct Blurred {
  std::vector<uint8_t> grey;  // the red channel of the result
  std::vector<uint8_t> alpha;
};

Blurred gpu_blur(GlDevice& device, BlurResources& blur, const std::vector<uint8_t>& grey, uint32_t w, uint32_t h,
                 float amount) {
  std::vector<uint8_t> bgra(size_t{w} * h * 4);
  for (size_t i = 0; i < grey.size(); ++i) bgra[i * 4] = bgra[i * 4 + 1] = bgra[i * 4 + 2] = grey[i], bgra[i * 4 + 3] = 255;
  auto source = device.create_texture(w, h, PixelOrder::bgra);
  EXPECT_TRUE(source && device.upload(**source, bgra, size_t{w} * 4));
  auto result = blur.run(device, **source, w, h, amount);
  EXPECT_TRUE(result);
  Texture2D frame(nullptr, {w, h});
  EXPECT_TRUE(device.read_back(**result, frame));
  Blurred out{std::vector<uint8_t>(size_t{w} * h), std::vector<uint8_t>(size_t{w} * h)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* p = frame.pixels(0).data() + y * frame.row_pitch() + x * 4;
      out.grey[y * w + x] = p[2];
      out.alpha[y * w + x] = p[3];
    }
  return out;
}

}  // namespace

TEST(BackgroundBlur, RadiusAndSigmaFromTheAmount) {
  struct Case {
    float amount, radius, sigma;
  } cases[] = {{0, 2, 0.8f}, {1, 30, 12}, {0.5f, 16, 6.4f}, {-3, 2, 0.8f}, {7, 30, 12}};
  for (const auto& c : cases) {
    BlurUniforms u = blur_uniforms(10, 20, c.amount);
    EXPECT_FLOAT_EQ(u.radius, c.radius);
    EXPECT_FLOAT_EQ(u.sigma, c.sigma);
    EXPECT_EQ(u.width, 10u);
    EXPECT_EQ(u.height, 20u);
  }
}

TEST(BackgroundBlur, FollowsTheTwoPassModelAndCoversOddSizes) {
  auto device = GlDevice::open();
  ASSERT_TRUE(device) << device.error().to_string();
  auto blur = BlurResources::create(**device);
  ASSERT_TRUE(blur);
  EXPECT_FALSE(blur->built());

  // 650 x 370 is no multiple of 16: every texel is still written, and a uniform frame stays uniform.
  const uint32_t w = 650, h = 370;
  std::vector<uint8_t> uniform(size_t{w} * h, 77);
  Blurred flat = gpu_blur(**device, *blur, uniform, w, h, 1);
  EXPECT_TRUE(blur->built());
  for (size_t i = 0; i < flat.grey.size(); ++i) {
    ASSERT_EQ(flat.grey[i], 77) << i % w << "," << i / w;
    ASSERT_EQ(flat.alpha[i], 255);
  }

  // A hard black/white edge at x = 325, blurred at full strength and at the least one.
  std::vector<uint8_t> edge(size_t{w} * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) edge[y * w + x] = x < 325 ? 0 : 255;
  for (float amount : {1.0f, 0.0f, 0.4f}) {
    Blurred got = gpu_blur(**device, *blur, edge, w, h, amount);
    std::vector<uint8_t> want = model_blur(edge, w, h, amount);
    int worst = 0;
    for (size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::abs(got.grey[i] - want[i]));
    EXPECT_LE(worst, 1) << amount;
    if (amount == 1.0f) {
      EXPECT_EQ(got.grey[100 * w + 325 - 31], 0);   // 31 texels from the edge: untouched
      EXPECT_EQ(got.grey[100 * w + 325 + 30], 255);
      EXPECT_GT(got.grey[100 * w + 325 - 25], 0);   // within the radius: reached
      EXPECT_NEAR(got.grey[100 * w + 325], 128, 10);
    }
  }
}
