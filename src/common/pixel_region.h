#pragma once
// The parts of an image that changed: a few rectangles in the image's own pixel coordinates, held in place (no
// allocation, so a frame's path can pass and merge them at the display's rate). Rectangles may overlap; past
// the capacity they fold into their bounding box, which costs more pixels but never misses one.
//
// Pure; any thread, one at a time per object.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace pv {

struct PixelRect {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PixelRect&) const = default;
  uint64_t area() const { return uint64_t{width} * height; }
  bool empty() const { return width == 0 || height == 0; }
  uint32_t right() const { return x + width; }
  uint32_t bottom() const { return y + height; }
  bool contains(const PixelRect& o) const {
    return o.x >= x && o.y >= y && o.right() <= right() && o.bottom() <= bottom();
  }
};

// The smallest rectangle that holds both (an empty one holds nothing).
inline PixelRect bounding_box(const PixelRect& a, const PixelRect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  const uint32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  return PixelRect{x0, y0, std::max(a.right(), b.right()) - x0, std::max(a.bottom(), b.bottom()) - y0};
}

// The part of `r` inside `bounds`; empty when they do not meet.
inline PixelRect clipped(const PixelRect& r, const PixelRect& bounds) {
  const uint32_t x0 = std::max(r.x, bounds.x), y0 = std::max(r.y, bounds.y);
  const uint32_t x1 = std::min(r.right(), bounds.right()), y1 = std::min(r.bottom(), bounds.bottom());
  if (x1 <= x0 || y1 <= y0) return PixelRect{};
  return PixelRect{x0, y0, x1 - x0, y1 - y0};
}

class PixelRegion {
public:
  // Rectangles kept apart before they fold into one: enough for a few windows and a moving pointer trail.
  static constexpr size_t capacity = 16;

  PixelRegion() = default;
  static PixelRegion of(const PixelRect& r) {
    PixelRegion region;
    region.add(r);
    return region;
  }

  // Adds a rectangle; one already held inside another is not kept twice.
  void add(const PixelRect& r) {
    if (r.empty()) return;
    for (size_t i = 0; i < count_; ++i)
      if (rects_[i].contains(r)) return;
    size_t kept = 0;
    for (size_t i = 0; i < count_; ++i)
      if (!r.contains(rects_[i])) rects_[kept++] = rects_[i];
    count_ = kept;
    if (count_ == capacity) {
      PixelRect box = r;
      for (size_t i = 0; i < count_; ++i) box = bounding_box(box, rects_[i]);
      rects_[0] = box;
      count_ = 1;
      return;
    }
    rects_[count_++] = r;
  }
  void add(const PixelRegion& other) {
    for (const PixelRect& r : other.rects()) add(r);
  }
  void clear() { count_ = 0; }

  bool empty() const { return count_ == 0; }
  std::span<const PixelRect> rects() const { return {rects_.data(), count_}; }
  // Pixels covered, counting overlaps twice: what copying each rectangle costs.
  uint64_t area() const {
    uint64_t total = 0;
    for (const PixelRect& r : rects()) total += r.area();
    return total;
  }
  PixelRect bounds() const {
    PixelRect box;
    for (const PixelRect& r : rects()) box = bounding_box(box, r);
    return box;
  }

private:
  std::array<PixelRect, capacity> rects_{};
  size_t count_ = 0;
};

// Changes where nothing stands for "any part may have changed"; adding one that is nothing makes it nothing.
inline void add_changes(std::optional<PixelRegion>& into, const std::optional<PixelRegion>& more) {
  if (!into) return;
  if (!more) {
    into.reset();
    return;
  }
  into->add(*more);
}

}  // namespace pv
