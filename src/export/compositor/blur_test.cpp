#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "export/compositor/background_blur.h"

using namespace pv::export_compositor;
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
          int sx = std::clamp(x + i * ax, 0, static_cast<int>(w) - 1),
              sy = std::clamp(y + i * ay, 0, static_cast<int>(h) - 1);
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
  for (size_t i = 0; i < grey.size(); ++i)
    bgra[i * 4] = bgra[i * 4 + 1] = bgra[i * 4 + 2] = grey[i], bgra[i * 4 + 3] = 255;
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
      EXPECT_EQ(got.grey[100 * w + 325 - 31], 0);  // 31 texels from the edge: untouched
      EXPECT_EQ(got.grey[100 * w + 325 + 30], 255);
      EXPECT_GT(got.grey[100 * w + 325 - 25], 0);  // within the radius: reached
      EXPECT_NEAR(got.grey[100 * w + 325], 128, 10);
    }
  }
}

namespace {

// An RGB frame of the kind the bench exports: light "glyph" runs on a dark background, and colour bars inset.
std::vector<uint8_t> screen_like_frame(uint32_t w, uint32_t h) {
  std::vector<uint8_t> bgra(size_t{w} * h * 4);
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (uint32_t y = 0; y < h; ++y) {
    const bool text_row = (y % 30) >= 6 && (y % 30) < 22;
    uint32_t run = 0;
    bool lit = false;
    for (uint32_t x = 0; x < w; ++x) {
      if (run == 0) {
        run = 1 + (next() >> 16) % 9;
        lit = text_row && ((next() >> 16) % 3 != 0);
      }
      --run;
      uint8_t* p = &bgra[(size_t{y} * w + x) * 4];
      uint8_t v = lit ? 212 : 30;
      p[0] = v, p[1] = v, p[2] = static_cast<uint8_t>(lit ? 212 : 36), p[3] = 255;
      if (x >= w / 2 && x < w / 2 + w / 4 && y >= h / 2 && y < h / 2 + h / 4) {
        const uint32_t bar = (x - w / 2) * 7 / (w / 4);
        p[0] = (bar & 1) ? 255 : 0, p[1] = (bar & 2) ? 255 : 0, p[2] = (bar & 4) ? 255 : 0;
      }
    }
  }
  return bgra;
}

std::vector<uint8_t> hard_edge_frame(uint32_t w, uint32_t h) {
  std::vector<uint8_t> bgra(size_t{w} * h * 4, 255);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w / 2; ++x) std::fill_n(&bgra[(size_t{y} * w + x) * 4], 3, uint8_t{0});
  return bgra;
}

struct Difference {
  int worst = 0;
  double mean = 0;
};

// The reduced blur scaled back up as the compositor samples it (linear, texel centres, clamped), against the
// full-resolution blur, over the colour channels.
Difference compare(const Texture2D& full, const Texture2D& reduced, uint32_t w, uint32_t h) {
  const uint32_t rw = reduced.desc().width, rh = reduced.desc().height;
  Difference d;
  double sum = 0;
  for (uint32_t y = 0; y < h; ++y) {
    const double sy = std::clamp((y + 0.5) / h * rh - 0.5, 0.0, rh - 1.0);
    const uint32_t y0 = static_cast<uint32_t>(sy), y1 = std::min(y0 + 1, rh - 1);
    const double fy = sy - y0;
    for (uint32_t x = 0; x < w; ++x) {
      const double sx = std::clamp((x + 0.5) / w * rw - 0.5, 0.0, rw - 1.0);
      const uint32_t x0 = static_cast<uint32_t>(sx), x1 = std::min(x0 + 1, rw - 1);
      const double fx = sx - x0;
      for (int c = 0; c < 3; ++c) {
        auto at = [&](uint32_t px, uint32_t py) { return reduced.pixels(0)[py * reduced.row_pitch() + px * 4 + c]; };
        const double v =
            (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
        const int diff = std::abs(static_cast<int>(std::lround(v)) - full.pixels(0)[y * full.row_pitch() + x * 4 + c]);
        d.worst = std::max(d.worst, diff);
        sum += diff;
      }
    }
  }
  d.mean = sum / (3.0 * w * h);
  return d;
}

Difference measure(GlDevice& device, const std::vector<uint8_t>& bgra, uint32_t w, uint32_t h, float amount,
                   uint32_t divisor) {
  auto source = device.create_texture(w, h, PixelOrder::bgra);
  EXPECT_TRUE(source && device.upload(**source, bgra, size_t{w} * 4));
  auto full_blur = BlurResources::create(device);
  auto reduced_blur = BlurResources::create(device);
  auto full = full_blur->run(device, **source, w, h, amount, 1);
  auto reduced = reduced_blur->run(device, **source, w, h, amount, divisor);
  EXPECT_TRUE(full && reduced);
  Texture2D full_frame(nullptr, {w, h});
  Texture2D reduced_frame(nullptr, {(*reduced)->width(), (*reduced)->height()});
  EXPECT_TRUE(device.read_back(**full, full_frame));
  EXPECT_TRUE(device.read_back(**reduced, reduced_frame));
  return compare(full_frame, reduced_frame, w, h);
}

}  // namespace

// The measured table of blur_divisor_for: at every amount the chosen divisor stays within 4 (worst) and 1
// (mean) of the full-resolution blur, and the next coarser one does not (so the choice is the coarsest).
TEST(BackgroundBlur, ReducedResolutionStaysWithinToleranceOfTheFullBlur) {
  auto device = GlDevice::open();
  ASSERT_TRUE(device) << device.error().to_string();
  const uint32_t w = 1280, h = 720;
  const std::vector<std::vector<uint8_t>> frames = {screen_like_frame(w, h), hard_edge_frame(w, h)};
  for (int step = 0; step <= 20; ++step) {
    const float amount = static_cast<float>(step) * 0.05f;
    const uint32_t chosen = blur_divisor_for(amount);
    for (uint32_t divisor : {chosen, chosen * 2}) {
      if (divisor == 1 || divisor > 4) continue;
      Difference worst_case;
      for (const auto& frame : frames) {
        Difference d = measure(**device, frame, w, h, amount, divisor);
        worst_case.worst = std::max(worst_case.worst, d.worst);
        worst_case.mean = std::max(worst_case.mean, d.mean);
      }
      std::printf("amount %.2f radius %5.2f divisor %u: worst %d mean %.3f%s\n", amount,
                  blur_uniforms(w, h, amount).radius, divisor, worst_case.worst, worst_case.mean,
                  divisor == chosen ? "  (chosen)" : "");
      const bool within = worst_case.worst <= 4 && worst_case.mean <= 1.0;
      if (divisor == chosen) {
        EXPECT_TRUE(within) << amount;
      } else {
        EXPECT_FALSE(within) << "a coarser divisor would do at " << amount;
      }
    }
  }
}
