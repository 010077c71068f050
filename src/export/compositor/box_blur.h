#pragma once
// The blurred-recording background on the CPU: the frame box-averaged down by a divisor, then three running-sum
// box passes on each axis whose widths together give the Gaussian's variance (sigma 0.4 x radius, as the GL
// blur uses, scaled down with the frame). Border texels repeat. The result is dimmed as it is written, so the
// compositor only scales it up. A box of the result that nobody reads (under the video, which hides most of
// the background) is left out, with everything only it needs: its texels keep whatever they held, every other
// texel comes out as the whole blur makes it. Pure: the passes' rows and columns are handed to a parallel-for
// of the caller's.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "os/gpu/gl_device.h"

namespace pv::export_compositor::cpu {

using os::gpu::PixelBox;

// The divisor of the CPU blur: a quarter of the resolution from blur amount 0.4 on (radius 13 texels and more,
// which hides the reduction: within 14 of 255 at worst and 1.5 on average of the full-resolution blur), half
// below.
uint32_t cpu_blur_divisor(float blur_amount);

// Widths (odd, at least 1) of the three box passes whose combined variance is closest to sigma squared.
std::vector<uint32_t> box_widths_for(double sigma);

// Calls job(0) .. job(jobs - 1), on any threads, and returns when all are done.
using ParallelFor = std::function<void(uint32_t jobs, const std::function<void(uint32_t)>& job)>;
void run_serially(uint32_t jobs, const std::function<void(uint32_t)>& job);

class BoxBlur {
public:
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  // BGRX rows of width() pixels, tightly packed.
  std::span<const uint8_t> pixels() const { return out_; }
  std::span<uint8_t> pixels() { return out_; }

  // Sizes the buffers for a source of width x height at the divisor.
  void prepare(uint32_t width, uint32_t height, uint32_t divisor);
  // Averages the reduced rows [row_begin, row_end) from BGRA source rows (any rows may run on their own thread).
  void reduce_rows(const uint8_t* bgra, size_t row_pitch, uint32_t row_begin, uint32_t row_end);
  // Blurs the reduced frame (at blur amount 0..1, on the full-resolution radius) and dims it by dim_amount.
  void blur(float blur_amount, float dim_amount, const ParallelFor& parallel = run_serially);
  // Reduces the BGRA source and blurs it, as reduce_rows over every row and then blur() do, outside `unread`
  // (texels of the result; empty: all of it).
  void reduce_and_blur(const uint8_t* bgra, size_t row_pitch, float blur_amount, float dim_amount,
                       const ParallelFor& parallel = run_serially, const PixelBox& unread = {});

private:
  struct Plan;
  std::vector<uint32_t> pass_widths(float blur_amount) const;
  // Reduced texels [x_begin, x_end) of reduced row `row`.
  void reduce_row(const uint8_t* bgra, size_t row_pitch, uint32_t row, uint32_t x_begin, uint32_t x_end);
  // Reduces (when `bgra` is given) and runs every row pass over the rows [begin, end), in place.
  void blur_rows(const uint8_t* bgra, size_t row_pitch, uint32_t begin, uint32_t end, const Plan& plan);
  // Every column pass over the columns [begin, end), then those columns dimmed into pixels().
  void blur_columns(uint32_t begin, uint32_t end, const Plan& plan);
  // Reduces first when `bgra` is given.
  void blur_in_two_steps(const uint8_t* bgra, size_t row_pitch, float blur_amount, float dim_amount,
                         const ParallelFor& parallel, const PixelBox& unread);

  uint32_t source_width_ = 0, source_height_ = 0, divisor_ = 1;
  uint32_t width_ = 0, height_ = 0;
  std::vector<uint16_t> planes_, scratch_;  // three channels, one plane each
  std::vector<uint8_t> out_;
};

}  // namespace pv::export_compositor::cpu
