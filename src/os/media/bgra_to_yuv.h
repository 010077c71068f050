#pragma once
// BGRA to planar YUV 4:2:0 (BT.709 weights, full or studio range, chroma from the average of each 2x2 block),
// optionally spread over a few threads. Used by the sink writer when no scaling is needed. On x86-64 it takes
// 32 pixels a step with AVX2 where the processor has it, else 16 with SSE2 (about 1 ms for a 1080p frame on one
// core, a quarter of the plain loop), with the same integer arithmetic as the plain loop that does the rest of
// a row, so all give identical bytes.
//
// Threads: a converter is used by one thread at a time; it runs its own helper threads during convert().

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "common/pixel_region.h"

namespace pv::os::media {

struct PlanarYuv {
  uint8_t* y;
  int y_pitch;
  uint8_t* u;
  int u_pitch;
  uint8_t* v;
  int v_pitch;
};

// The widest steps a conversion takes: a pixel at a time, 16 pixels (SSE2) or 32 (AVX2); all give the same
// bytes. The processor's widest unless a test asks for narrower ones.
enum class YuvSteps { plain, sse2, avx2 };
YuvSteps widest_yuv_steps();

// Converts rows [row_begin, row_end) (even numbers) of an even-sized picture.
void bgra_to_yuv420_rows(const uint8_t* bgra, size_t pitch, uint32_t width, uint32_t row_begin, uint32_t row_end,
                         const PlanarYuv& out, bool full_range);
void bgra_to_yuv420_rows(const uint8_t* bgra, size_t pitch, uint32_t width, uint32_t row_begin, uint32_t row_end,
                         const PlanarYuv& out, bool full_range, YuvSteps steps);

// Converts the 2x2 blocks that hold any pixel of `rect` (inside an even-sized picture) and leaves the rest of
// the planes as they are: the same bytes a whole conversion writes there.
void bgra_to_yuv420_rect(const uint8_t* bgra, size_t pitch, const PixelRect& rect, const PlanarYuv& out,
                         bool full_range);

class BgraToYuvConverter {
public:
  explicit BgraToYuvConverter(int threads);
  ~BgraToYuvConverter();
  BgraToYuvConverter(const BgraToYuvConverter&) = delete;
  BgraToYuvConverter& operator=(const BgraToYuvConverter&) = delete;

  // width and height must be even.
  void convert(const uint8_t* bgra, size_t pitch, uint32_t width, uint32_t height, const PlanarYuv& out,
               bool full_range);

private:
  void helper(int index);
  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable start_, done_;
  std::function<void(int)> job_;  // guarded by mutex_
  uint64_t generation_ = 0;       // guarded by mutex_
  int pending_ = 0;               // guarded by mutex_
  bool quit_ = false;             // guarded by mutex_
};

}  // namespace pv::os::media
