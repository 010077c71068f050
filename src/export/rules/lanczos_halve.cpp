#include "export/rules/lanczos_halve.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace pv::export_rules {
namespace {

constexpr double kLobes = 3.0;
// The kernel is stretched by the reduction factor 2, so it spans 2 x 2a = 12 source texels per axis.
constexpr int kTaps = 12;
constexpr int kFirstTapOffset = -5;  // output texel o reads source texels 2o - 5 .. 2o + 6

double sinc(double x) {
  if (x == 0.0) return 1.0;
  const double px = std::numbers::pi * x;
  return std::sin(px) / px;
}

double lanczos(double x) { return std::abs(x) < kLobes ? sinc(x) * sinc(x / kLobes) : 0.0; }

// Every output texel sits at the same place between its source texels, so one set of weights serves all.
std::array<double, kTaps> halving_weights() {
  std::array<double, kTaps> w{};
  double sum = 0;
  for (int k = 0; k < kTaps; ++k) {
    // Source texel 2o + kFirstTapOffset + k lies this far from the output texel's centre (2o + 0.5).
    const double distance = kFirstTapOffset + k - 0.5;
    w[k] = lanczos(distance / 2.0);
    sum += w[k];
  }
  for (double& v : w) v /= sum;
  return w;
}

}  // namespace

RgbaImage halve_lanczos3(const RgbaImage& source) {
  const uint32_t out_w = source.width / 2;
  const uint32_t out_h = source.height / 2;
  RgbaImage out = RgbaImage::transparent(out_w, out_h);
  if (out_w == 0 || out_h == 0) return out;
  const std::array<double, kTaps> w = halving_weights();
  const auto clamp_index = [](long v, uint32_t size) {
    return static_cast<uint32_t>(std::clamp<long>(v, 0, size - 1));
  };

  // Horizontal pass: out_w x source.height texels, kept unrounded for the vertical pass.
  std::vector<double> across(size_t{out_w} * source.height * 4);
  for (uint32_t y = 0; y < source.height; ++y) {
    for (uint32_t o = 0; o < out_w; ++o) {
      std::array<double, 4> acc{};
      for (int k = 0; k < kTaps; ++k) {
        const uint8_t* px = source.at(clamp_index(2L * o + kFirstTapOffset + k, source.width), y);
        for (int c = 0; c < 4; ++c) acc[c] += w[k] * px[c];
      }
      std::copy(acc.begin(), acc.end(), across.begin() + (size_t{y} * out_w + o) * 4);
    }
  }
  // Vertical pass, then round to the nearest 8-bit value.
  for (uint32_t o = 0; o < out_h; ++o) {
    for (uint32_t x = 0; x < out_w; ++x) {
      std::array<double, 4> acc{};
      for (int k = 0; k < kTaps; ++k) {
        const uint32_t row = clamp_index(2L * o + kFirstTapOffset + k, source.height);
        const double* px = across.data() + (size_t{row} * out_w + x) * 4;
        for (int c = 0; c < 4; ++c) acc[c] += w[k] * px[c];
      }
      uint8_t* dst = out.at(x, o);
      for (int c = 0; c < 4; ++c) dst[c] = static_cast<uint8_t>(std::clamp(std::lround(acc[c]), 0L, 255L));
    }
  }
  return out;
}

}  // namespace pv::export_rules
