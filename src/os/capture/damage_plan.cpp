#include "os/capture/damage_plan.h"

#include <algorithm>

namespace pv::os::capture {
namespace {

uint64_t area(const ScreenRect& r) { return uint64_t{r.width} * r.height; }

}  // namespace

std::vector<ScreenRect> plan_damage_reads(std::span<const ScreenRect> damaged, const ScreenRect& output) {
  std::vector<ScreenRect> reads;
  plan_damage_reads(damaged, output, reads);
  return reads;
}

void plan_damage_reads(std::span<const ScreenRect> damaged, const ScreenRect& output, std::vector<ScreenRect>& reads) {
  reads.clear();
  const int64_t right = int64_t{output.x} + output.width, bottom = int64_t{output.y} + output.height;
  for (const ScreenRect& d : damaged) {
    const int64_t x0 = std::max<int64_t>(d.x, output.x), y0 = std::max<int64_t>(d.y, output.y);
    const int64_t x1 = std::min<int64_t>(int64_t{d.x} + d.width, right);
    const int64_t y1 = std::min<int64_t>(int64_t{d.y} + d.height, bottom);
    if (x1 <= x0 || y1 <= y0) continue;
    reads.push_back(ScreenRect{static_cast<int32_t>(x0 - output.x), static_cast<int32_t>(y0 - output.y),
                               static_cast<uint32_t>(x1 - x0), static_cast<uint32_t>(y1 - y0)});
  }
  if (reads.size() <= 1) return;
  int32_t bx0 = reads[0].x, by0 = reads[0].y;
  int64_t bx1 = 0, by1 = 0;
  uint64_t covered = 0;
  for (const ScreenRect& r : reads) {
    bx0 = std::min(bx0, r.x);
    by0 = std::min(by0, r.y);
    bx1 = std::max<int64_t>(bx1, int64_t{r.x} + r.width);
    by1 = std::max<int64_t>(by1, int64_t{r.y} + r.height);
    covered += area(r);  // the server's rectangles of one region never overlap
  }
  const ScreenRect box{bx0, by0, static_cast<uint32_t>(bx1 - bx0), static_cast<uint32_t>(by1 - by0)};
  if (reads.size() > max_damage_reads ||
      static_cast<double>(covered) >= merge_coverage * static_cast<double>(area(box)))
    reads.assign(1, box);
}

}  // namespace pv::os::capture
