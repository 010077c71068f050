#include "export/compositor/box_blur.h"

#include <algorithm>
#include <cmath>

#include "export/compositor/background_blur.h"

namespace pv::export_compositor::cpu {
namespace {

// One running-sum pass of an odd width over `count` values `step` apart, border values repeated.
void box_pass(const uint16_t* in, uint16_t* out, uint32_t count, size_t step, uint32_t width) {
  const int64_t r = width / 2, n = count;
  auto at = [&](int64_t i) -> uint32_t { return in[static_cast<size_t>(i) * step]; };
  uint32_t sum = static_cast<uint32_t>(r + 1) * at(0);
  for (int64_t i = 1; i <= r; ++i) sum += at(std::min(i, n - 1));
  // sum / width, rounded, by a multiply: sums stay below 2^24 (8.8 fixed values, widths under 256).
  const uint64_t reciprocal = ((uint64_t{1} << 32) + width - 1) / width;
  const uint32_t half = width / 2;
  for (int64_t i = 0; i < n; ++i) {
    out[static_cast<size_t>(i) * step] = static_cast<uint16_t>(((sum + half) * reciprocal) >> 32);
    sum += at(i + r + 1 < n ? i + r + 1 : n - 1);
    sum -= at(i - r > 0 ? i - r : 0);
  }
}

// [begin, end) of job `job` out of `jobs` over `count` items.
std::pair<uint32_t, uint32_t> share(uint32_t job, uint32_t jobs, uint32_t count) {
  const uint32_t per = (count + jobs - 1) / jobs;
  return {std::min(count, job * per), std::min(count, (job + 1) * per)};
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
  // Kept from frame to frame: only a new size allocates.
  if (planes_.size() != texels * 3) {
    planes_.assign(texels * 3, 0);
    scratch_.assign(texels * 3, 0);
    out_.assign(texels * 4, 255);
  }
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

void BoxBlur::blur(float blur_amount, float dim_amount, const ParallelFor& parallel) {
  const BlurUniforms full = blur_uniforms(source_width_, source_height_, blur_amount);
  const std::vector<uint32_t> widths = box_widths_for(full.sigma / static_cast<double>(divisor_));
  const size_t plane = size_t{width_} * height_;
  const uint32_t jobs = 8;
  for (uint32_t w : widths) {
    if (w <= 1) continue;
    parallel(jobs, [&](uint32_t job) {
      const auto [begin, end] = share(job, jobs, height_);
      for (int c = 0; c < 3; ++c)
        for (uint32_t y = begin; y < end; ++y) {
          const size_t row = c * plane + size_t{y} * width_;
          box_pass(planes_.data() + row, scratch_.data() + row, width_, 1, w);
        }
    });
    parallel(jobs, [&](uint32_t job) {
      const auto [begin, end] = share(job, jobs, width_);
      for (int c = 0; c < 3; ++c)
        for (uint32_t x = begin; x < end; ++x)
          box_pass(scratch_.data() + c * plane + x, planes_.data() + c * plane + x, height_, width_, w);
    });
  }
  const uint32_t keep = static_cast<uint32_t>(std::lround((1 - std::clamp(dim_amount, 0.0f, 1.0f)) * 256));
  auto pack = [&](uint16_t v) { return static_cast<uint8_t>(std::min<uint32_t>((v * keep + (1u << 15)) >> 16, 255)); };
  parallel(jobs, [&](uint32_t job) {
    const auto [begin, end] = share(job, jobs, height_);
    for (size_t i = size_t{begin} * width_; i < size_t{end} * width_; ++i) {
      out_[i * 4 + 2] = pack(planes_[i]);
      out_[i * 4 + 1] = pack(planes_[plane + i]);
      out_[i * 4 + 0] = pack(planes_[2 * plane + i]);
    }
  });
}

void run_serially(uint32_t jobs, const std::function<void(uint32_t)>& job) {
  for (uint32_t i = 0; i < jobs; ++i) job(i);
}

}  // namespace pv::export_compositor::cpu
