#include "export/compositor/box_blur.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "export/compositor/background_blur.h"

namespace pv::export_compositor::cpu {
namespace {

// Running sums are divided by the width in float: they stay below 2^24 (8.8 fixed values, widths under 256),
// which float holds exactly, and the loops over them vectorize. A quotient may round one 1/256 of a level off.
// The sums themselves stay integers, whose adds are quicker one after another.
inline uint16_t averaged(uint32_t sum, float reciprocal) {
  // The quotient is never negative, so + 0.5 then truncation rounds it; lround would keep the loops scalar.
  // NOLINTNEXTLINE(bugprone-incorrect-roundings)
  return static_cast<uint16_t>(static_cast<float>(static_cast<int32_t>(sum)) * reciprocal + 0.5f);
}

// One running-sum pass of an odd width along a row of `count` values, border values repeated: the outputs
// [begin, end), from the inputs up to half the width beyond them.
void row_pass(const uint16_t* __restrict in, uint16_t* __restrict out, uint32_t count, uint32_t width, uint32_t begin,
              uint32_t end) {
  const int64_t r = width / 2, n = count;
  auto clamped = [&](int64_t i) { return in[std::clamp<int64_t>(i, 0, n - 1)]; };
  uint32_t sum = 0;
  for (int64_t i = int64_t{begin} - r; i <= int64_t{begin} + r; ++i) sum += clamped(i);
  const float reciprocal = 1.0f / static_cast<float>(width);
  int64_t i = begin;
  // The edges repeat the border values; the middle reads both ends inside the row without a check.
  const int64_t middle_begin = std::clamp<int64_t>(r, begin, end);
  const int64_t middle_end = std::clamp<int64_t>(n - r - 1, middle_begin, end);
  auto edge = [&](int64_t at) {
    out[at] = averaged(sum, reciprocal);
    sum += clamped(at + r + 1);
    sum -= clamped(at - r);
  };
  for (; i < middle_begin; ++i) edge(i);
  for (; i < middle_end; ++i) {
    out[i] = averaged(sum, reciprocal);
    sum += static_cast<uint32_t>(in[i + r + 1]) - in[i - r];
  }
  for (; i < end; ++i) edge(i);
}

// The same pass down the columns [x_begin, x_end) of a plane `stride` values wide and `count` rows high, over
// the output rows [row_begin, row_end), a row at a time with one running sum a column: the loads stay in order
// and the inner loop runs over neighbouring columns (walking one column at a time missed the cache on every
// row).
void column_pass(const uint16_t* __restrict in, uint16_t* __restrict out, uint32_t count, size_t stride,
                 uint32_t x_begin, uint32_t x_end, uint32_t width, uint32_t row_begin, uint32_t row_end,
                 std::vector<uint32_t>& sums) {
  const int64_t r = width / 2, n = count;
  const uint32_t columns = x_end - x_begin;
  sums.assign(columns, 0);
  uint32_t* __restrict s = sums.data();
  auto row = [&](int64_t i) { return in + static_cast<size_t>(std::clamp<int64_t>(i, 0, n - 1)) * stride + x_begin; };
  for (int64_t i = int64_t{row_begin} - r; i <= int64_t{row_begin} + r; ++i) {
    const uint16_t* __restrict values = row(i);
    for (uint32_t x = 0; x < columns; ++x) s[x] += values[x];
  }
  const float reciprocal = 1.0f / static_cast<float>(width);
  for (int64_t i = row_begin; i < row_end; ++i) {
    uint16_t* __restrict written = out + static_cast<size_t>(i) * stride + x_begin;
    const uint16_t* __restrict entering = row(i + r + 1), * __restrict leaving = row(i - r);
    for (uint32_t x = 0; x < columns; ++x) {
      written[x] = averaged(s[x], reciprocal);
      s[x] += static_cast<uint32_t>(entering[x]) - leaving[x];
    }
  }
}

#if defined(__SSE2__)
// The reduced texels [begin, end) of a row of whole D x D blocks from the row's column sums (four 16-bit sums a
// pixel: B, G, R, A), eight at a time: each texel's sums added across its D pixels, the eight turned from
// B, G, R, A order into the three planes (R, G, B), and kept at 8 fractional bits, which for D * D pixels is a
// shift (the scalar loop's rounded division gives the same values). Answers where it stopped.
template <uint32_t D>
uint32_t reduce_whole_blocks(const uint16_t* sums, uint32_t begin, uint32_t end, uint16_t* const planes[3]) {
  static_assert(D == 2 || D == 4);
  constexpr int shift = D == 2 ? 6 : 4;  // 256 / (D * D) = 2^shift
  uint32_t rx = begin;
  for (; rx + 8 <= end; rx += 8) {
    __m128i texel[8];
    for (uint32_t i = 0; i < 8; ++i) {
      const uint16_t* at = sums + size_t{rx + i} * D * 4;
      __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));  // pixels 0 and 1
      if constexpr (D == 4) pairs = _mm_add_epi16(pairs, _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 8)));
      texel[i] = _mm_add_epi16(pairs, _mm_srli_si128(pairs, 8));  // B, G, R, A in the low four lanes
    }
    // [B0 G0 R0 A0 B1 G1 R1 A1] ... to [B0 .. B7], [G0 .. G7], [R0 .. R7].
    const __m128i t01 = _mm_unpacklo_epi64(texel[0], texel[1]), t23 = _mm_unpacklo_epi64(texel[2], texel[3]);
    const __m128i t45 = _mm_unpacklo_epi64(texel[4], texel[5]), t67 = _mm_unpacklo_epi64(texel[6], texel[7]);
    const __m128i x0 = _mm_unpacklo_epi16(t01, t23), x1 = _mm_unpackhi_epi16(t01, t23);
    const __m128i x2 = _mm_unpacklo_epi16(t45, t67), x3 = _mm_unpackhi_epi16(t45, t67);
    const __m128i bg03 = _mm_unpacklo_epi16(x0, x1), ra03 = _mm_unpackhi_epi16(x0, x1);
    const __m128i bg47 = _mm_unpacklo_epi16(x2, x3), ra47 = _mm_unpackhi_epi16(x2, x3);
    auto store = [&](uint16_t* to, __m128i values) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + rx), _mm_slli_epi16(values, shift));
    };
    store(planes[0], _mm_unpacklo_epi64(ra03, ra47));
    store(planes[1], _mm_unpackhi_epi64(bg03, bg47));
    store(planes[2], _mm_unpacklo_epi64(bg03, bg47));
  }
  return rx;
}
#endif

// The parts [0, head) and [tail, count) of a line that a pass writes when its middle [skip_begin, skip_end) is
// left out but the `reach` values beside the middle are still read; the whole line when the parts meet.
struct Ends {
  uint32_t head = 0, tail = 0;
  bool whole() const { return head >= tail; }
};
Ends ends_around(uint32_t skip_begin, uint32_t skip_end, uint32_t reach, uint32_t count) {
  return {std::min(count, skip_begin + reach), skip_end > reach ? skip_end - reach : 0};
}

// Calls part(begin, end) over the line's parts that `ends` keeps.
template <class Part>
void each_part(const Ends& ends, uint32_t count, Part part) {
  if (ends.whole()) {
    part(0u, count);
    return;
  }
  part(0u, ends.head);
  part(ends.tail, count);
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

// The passes' widths, the dimming, and what the blur leaves out. The columns [inner_begin, inner_end) (those of
// the unread box) are blurred down the rows above and below the box only; the rows [quiet_begin, quiet_end),
// which those columns need nowhere, are reduced and row-passed without them.
struct BoxBlur::Plan {
  std::vector<uint32_t> widths;
  uint32_t keep = 256;
  uint32_t inner_begin = 0, inner_end = 0;
  uint32_t unread_top = 0, unread_bottom = 0;
  uint32_t quiet_begin = 0, quiet_end = 0;

  // How far the passes from the k-th on read beyond what they write, on either axis.
  uint32_t reach_from(size_t k) const {
    uint32_t reach = 0;
    for (size_t i = k; i < widths.size(); ++i) reach += widths[i] / 2;
    return reach;
  }
  bool inner(uint32_t begin, uint32_t end) const { return begin >= inner_begin && end <= inner_end; }
  bool quiet(uint32_t row) const { return row >= quiet_begin && row < quiet_end; }
};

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
  for (uint32_t ry = row_begin; ry < std::min(row_end, height_); ++ry) reduce_row(bgra, row_pitch, ry, 0, width_);
}

void BoxBlur::reduce_row(const uint8_t* bgra, size_t row_pitch, uint32_t ry, uint32_t x_begin, uint32_t x_end) {
  const size_t plane = size_t{width_} * height_;
  // The source rows the reduced row covers added up byte by byte (a loop that vectorizes), then each block of
  // columns added up and divided by a multiply (a division per texel was most of the reduction's time).
  thread_local std::vector<uint16_t> column_sums;
  column_sums.resize(size_t{source_width_} * 4);
  const size_t first = size_t{x_begin} * divisor_ * 4,
               last = std::min(size_t{x_end} * divisor_, size_t{source_width_}) * 4;
  if (first >= last) return;
  uint16_t* __restrict sums = column_sums.data();
  const uint32_t y0 = ry * divisor_, y1 = std::min(y0 + divisor_, source_height_);
  std::fill(sums + first, sums + last, 0);
  for (uint32_t y = y0; y < y1; ++y) {
    const uint8_t* __restrict row = bgra + y * row_pitch;
    for (size_t i = first; i < last; ++i) sums[i] = static_cast<uint16_t>(sums[i] + row[i]);
  }
  uint32_t rx = x_begin;
#if defined(__SSE2__)
  if (y1 - y0 == divisor_ && (divisor_ == 2 || divisor_ == 4)) {
    uint16_t* to[3] = {planes_.data(), planes_.data() + plane, planes_.data() + 2 * plane};
    for (uint16_t*& p : to) p += size_t{ry} * width_;
    const uint32_t whole_end = std::min(x_end, source_width_ / divisor_);
    rx = divisor_ == 4 ? reduce_whole_blocks<4>(sums, x_begin, whole_end, to)
                       : reduce_whole_blocks<2>(sums, x_begin, whole_end, to);
  }
#endif
  for (; rx < x_end; ++rx) {
    const uint32_t x0 = rx * divisor_, x1 = std::min(x0 + divisor_, source_width_);
    uint32_t b = 0, g = 0, r = 0;
    for (uint32_t x = x0; x < x1; ++x) b += sums[x * 4], g += sums[x * 4 + 1], r += sums[x * 4 + 2];
    const uint32_t count = (y1 - y0) * (x1 - x0);
    // Kept at 8 fractional bits between the passes: (v * 256 + count / 2) / count, exact for these sizes.
    const uint64_t reciprocal = ((uint64_t{1} << 32) + count - 1) / count;
    auto mean = [&](uint32_t v) { return static_cast<uint16_t>(((v * 256 + count / 2) * reciprocal) >> 32); };
    const size_t at = size_t{ry} * width_ + rx;
    planes_[at] = mean(r);
    planes_[plane + at] = mean(g);
    planes_[2 * plane + at] = mean(b);
  }
}

std::vector<uint32_t> BoxBlur::pass_widths(float blur_amount) const {
  const BlurUniforms full = blur_uniforms(source_width_, source_height_, blur_amount);
  std::vector<uint32_t> widths = box_widths_for(full.sigma / static_cast<double>(divisor_));
  std::erase_if(widths, [](uint32_t w) { return w <= 1; });
  return widths;
}

void BoxBlur::blur_rows(const uint8_t* bgra, size_t row_pitch, uint32_t begin, uint32_t end, const Plan& plan) {
  thread_local std::vector<uint16_t> passed;
  passed.resize(width_);
  const size_t plane = size_t{width_} * height_;
  for (uint32_t y = begin; y < end; ++y) {
    const bool quiet = plan.quiet(y);
    auto ends = [&](size_t pass) {
      return quiet ? ends_around(plan.inner_begin, plan.inner_end, plan.reach_from(pass), width_) : Ends{};
    };
    if (bgra) each_part(ends(0), width_, [&](uint32_t from, uint32_t to) { reduce_row(bgra, row_pitch, y, from, to); });
    for (int c = 0; c < 3; ++c) {
      uint16_t* row = planes_.data() + c * plane + size_t{y} * width_;
      for (size_t pass = 0; pass < plan.widths.size(); ++pass)
        each_part(ends(pass + 1), width_, [&](uint32_t from, uint32_t to) {
          row_pass(row, passed.data(), width_, plan.widths[pass], from, to);
          std::copy(passed.begin() + from, passed.begin() + to, row + from);
        });
    }
  }
}

void BoxBlur::blur_columns(uint32_t begin, uint32_t end, const Plan& plan) {
  thread_local std::vector<uint32_t> sums;
  const size_t plane = size_t{width_} * height_;
  const bool inner = plan.inner(begin, end);
  auto ends = [&](size_t pass) {
    return inner ? ends_around(plan.unread_top, plan.unread_bottom, plan.reach_from(pass), height_) : Ends{};
  };
  // The passes go back and forth between the planes and the scratch planes, in these columns only.
  const uint16_t* result[3];
  for (int c = 0; c < 3; ++c) {
    uint16_t *from = planes_.data() + c * plane, *to = scratch_.data() + c * plane;
    for (size_t pass = 0; pass < plan.widths.size(); ++pass) {
      each_part(ends(pass + 1), height_, [&](uint32_t top, uint32_t bottom) {
        column_pass(from, to, height_, width_, begin, end, plan.widths[pass], top, bottom, sums);
      });
      std::swap(from, to);
    }
    result[c] = from;
  }
  const uint32_t keep = plan.keep;
  auto pack = [&](uint16_t v) { return static_cast<uint8_t>(std::min<uint32_t>((v * keep + (1u << 15)) >> 16, 255)); };
  each_part(ends(plan.widths.size()), height_, [&](uint32_t top, uint32_t bottom) {
    for (uint32_t y = top; y < bottom; ++y)
      for (uint32_t x = begin; x < end; ++x) {
        const size_t i = size_t{y} * width_ + x;
        out_[i * 4 + 2] = pack(result[0][i]);
        out_[i * 4 + 1] = pack(result[1][i]);
        out_[i * 4 + 0] = pack(result[2][i]);
      }
  });
}

void BoxBlur::blur_in_two_steps(const uint8_t* bgra, size_t row_pitch, float blur_amount, float dim_amount,
                                const ParallelFor& parallel, const PixelBox& unread) {
  constexpr uint32_t column_block = 32;
  Plan plan;
  plan.widths = pass_widths(blur_amount);
  plan.keep = static_cast<uint32_t>(std::lround((1 - std::clamp(dim_amount, 0.0f, 1.0f)) * 256));
  const uint32_t right = std::min(unread.x + unread.width, width_),
                 bottom = std::min(unread.y + unread.height, height_);
  if (!unread.empty() && unread.x < right && unread.y < bottom) {
    plan.inner_begin = unread.x, plan.inner_end = right;
    plan.unread_top = unread.y, plan.unread_bottom = bottom;
    const uint32_t reach = plan.reach_from(0);
    plan.quiet_begin = unread.y + reach;
    plan.quiet_end = bottom > reach ? bottom - reach : 0;
  }
  // Blocks of columns, none across the inner columns' edges.
  std::vector<std::pair<uint32_t, uint32_t>> blocks;
  for (const auto& [from, to] : {std::pair{0u, plan.inner_begin}, std::pair{plan.inner_begin, plan.inner_end},
                                 std::pair{plan.inner_end, width_}})
    for (uint32_t x = from; x < to; x += column_block) blocks.emplace_back(x, std::min(to, x + column_block));
  // Box passes along rows and down columns commute (each is the same linear filter on every row or column), so
  // every row pass can run before the column passes: the whole blur is two hand-overs to the team, one over
  // bands of rows and one over blocks of columns. Each hand-over waits for the team's slowest helper, and on a
  // busy machine that wait, not the arithmetic, was most of the blur's time. Short jobs keep the wait short.
  const uint32_t row_jobs = std::max(1u, std::min(height_, 24u));
  parallel(row_jobs, [&](uint32_t job) {
    const auto [begin, end] = share(job, row_jobs, height_);
    blur_rows(bgra, row_pitch, begin, end, plan);
  });
  parallel(static_cast<uint32_t>(blocks.size()),
           [&](uint32_t job) { blur_columns(blocks[job].first, blocks[job].second, plan); });
}

void BoxBlur::blur(float blur_amount, float dim_amount, const ParallelFor& parallel) {
  blur_in_two_steps(nullptr, 0, blur_amount, dim_amount, parallel, {});
}

void BoxBlur::reduce_and_blur(const uint8_t* bgra, size_t row_pitch, float blur_amount, float dim_amount,
                              const ParallelFor& parallel, const PixelBox& unread) {
  blur_in_two_steps(bgra, row_pitch, blur_amount, dim_amount, parallel, unread);
}

void run_serially(uint32_t jobs, const std::function<void(uint32_t)>& job) {
  for (uint32_t i = 0; i < jobs; ++i) job(i);
}

}  // namespace pv::export_compositor::cpu
