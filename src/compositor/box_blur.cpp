#include "compositor/box_blur.h"

#include <algorithm>
#include <cmath>

#include "compositor/background_blur.h"

namespace pv::compositor::cpu {
namespace {

// One running-sum pass of an odd width over `count` values `step` apart, border values repeated.
void box_pass(const uint16_t* in, uint16_t* out, uint32_t count, size_t step, uint32_t width) {
  const auto r = static_cast<int64_t>(width / 2);
  const auto n = static_cast<int64_t>(count);
  auto at = [&](int64_t i) -> uint32_t { return in[static_cast<size_t>(std::clamp<int64_t>(i, 0, n - 1)) * step]; };
  uint32_t sum = 0;
  for (int64_t i = -r; i <= r; ++i) sum += at(i);
  const uint32_t half = width / 2;
  for (int64_t i = 0; i < n; ++i) {
    out[static_cast<size_t>(i) * step] = static_cast<uint16_t>((sum + half) / width);
    sum += at(i + r + 1);
    sum -= at(i - r);
  }
}

}  // namespace

uint32_t cpu_blur_divisor(float blur_amount) { return blur_amount >= 0.4f ? 4 : 2; }

std::vector<uint32_t> box_widths_for(double sigma) {
  constexpr int passes = 3;
  const double ideal = std::sqrt(12 * sigma * sigma / passes + 1);
  int lower = static_cast<int>(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  lower = std::max(lower, 1);
  const int upper = lower + 2;
  const double m = (12 * sigma * sigma - passes * lower * lower - 4 * passes * lower - 3 * passes) / (-4.0 * lower - 4);
  const int with_lower = std::clamp(static_cast<int>(std::lround(m)), 0, passes);
  std::vector<uint32_t> widths;
  for (int i = 0; i < passes; ++i) widths.push_back(static_cast<uint32_t>(i < with_lower ? lower : upper));
  return widths;
}

void BoxBlur::prepare(uint32_t width, uint32_t height, uint32_t divisor) {
  source_width_ = std::max(width, 1u), source_height_ = std::max(height, 1u), divisor_ = std::max(divisor, 1u);
  width_ = BlurResources::blurred_size(source_width_, divisor_);
  height_ = BlurResources::blurred_size(source_height_, divisor_);
  const size_t texels = size_t{width_} * height_;
  planes_.assign(texels * 3, 0);
  scratch_.assign(texels * 3, 0);
  out_.assign(texels * 4, 255);
}

void BoxBlur::reduce_rows(const uint8_t* bgra, size_t row_pitch, uint32_t row_begin, uint32_t row_end) {
  const size_t plane = size_t{width_} * height_;
  for (uint32_t ry = row_begin; ry < std::min(row_end, height_); ++ry) {
    const uint32_t y0 = ry * divisor_, y1 = std::min(y0 + divisor_, source_height_);
    for (uint32_t rx = 0; rx < width_; ++rx) {
      const uint32_t x0 = rx * divisor_, x1 = std::min(x0 + divisor_, source_width_);
      uint32_t b = 0, g = 0, r = 0;
      for (uint32_t y = y0; y < y1; ++y) {
        const uint8_t* p = bgra + y * row_pitch + size_t{x0} * 4;
        for (uint32_t x = x0; x < x1; ++x, p += 4) b += p[0], g += p[1], r += p[2];
      }
      const uint32_t count = (y1 - y0) * (x1 - x0);
      // Kept at 8 fractional bits between the passes.
      const size_t at = size_t{ry} * width_ + rx;
      planes_[at] = static_cast<uint16_t>((r * 256 + count / 2) / count);
      planes_[plane + at] = static_cast<uint16_t>((g * 256 + count / 2) / count);
      planes_[2 * plane + at] = static_cast<uint16_t>((b * 256 + count / 2) / count);
    }
  }
}

void BoxBlur::blur(float blur_amount, float dim_amount) {
  const BlurUniforms full = blur_uniforms(source_width_, source_height_, blur_amount);
  const std::vector<uint32_t> widths = box_widths_for(full.sigma / static_cast<double>(divisor_));
  const size_t plane = size_t{width_} * height_;
  for (int c = 0; c < 3; ++c) {
    uint16_t* data = planes_.data() + c * plane;
    uint16_t* tmp = scratch_.data() + c * plane;
    for (uint32_t w : widths) {
      if (w <= 1) continue;
      for (uint32_t y = 0; y < height_; ++y) box_pass(data + size_t{y} * width_, tmp + size_t{y} * width_, width_, 1, w);
      for (uint32_t x = 0; x < width_; ++x) box_pass(tmp + x, data + x, height_, width_, w);
    }
  }
  const uint32_t keep = static_cast<uint32_t>(std::lround((1 - std::clamp(dim_amount, 0.0f, 1.0f)) * 256));
  for (size_t i = 0; i < plane; ++i) {
    out_[i * 4 + 2] = static_cast<uint8_t>(std::min<uint32_t>((planes_[i] * keep + (1u << 15)) >> 16, 255));
    out_[i * 4 + 1] = static_cast<uint8_t>(std::min<uint32_t>((planes_[plane + i] * keep + (1u << 15)) >> 16, 255));
    out_[i * 4 + 0] = static_cast<uint8_t>(std::min<uint32_t>((planes_[2 * plane + i] * keep + (1u << 15)) >> 16, 255));
  }
}

}  // namespace pv::compositor::cpu
