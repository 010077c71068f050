#include "compositor/placeholder_cursor_atlas.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pv::compositor {
namespace {

struct Point {
  float x, y;
};

// Signed distance from p to a closed polygon, negative inside (even-odd rule).
float polygon_distance(const std::vector<Point>& poly, Point p) {
  float best = 1e9f;
  bool inside = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    Point a = poly[j], b = poly[i];
    float ex = b.x - a.x, ey = b.y - a.y;
    float t = std::clamp(((p.x - a.x) * ex + (p.y - a.y) * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
    float dx = p.x - (a.x + t * ex), dy = p.y - (a.y + t * ey);
    best = std::min(best, std::sqrt(dx * dx + dy * dy));
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside ? -best : best;
}

// Paints one shape (coordinates in cell fractions) into its cell: black inside, a white rim of `rim` cell units.
void paint(RgbaImage& atlas, int cell, const std::vector<std::vector<Point>>& shapes, float rim) {
  const float size = cursor_atlas_cell;
  for (uint32_t y = 0; y < cursor_atlas_cell; ++y) {
    for (uint32_t x = 0; x < cursor_atlas_cell; ++x) {
      Point p{(static_cast<float>(x) + 0.5f) / size, (static_cast<float>(y) + 0.5f) / size};
      float d = 1e9f;
      for (const auto& shape : shapes) d = std::min(d, polygon_distance(shape, p));
      float px = d * size;  // distance in texels
      float coverage = std::clamp(0.5f - px, 0.0f, 1.0f);
      if (coverage <= 0) continue;
      float white = std::clamp(px + rim * size + 0.5f, 0.0f, 1.0f);  // 1 on the rim, 0 deep inside
      uint8_t* out = &atlas.pixels[(size_t{y} * atlas.width + cell * cursor_atlas_cell + x) * 4];
      uint8_t level = static_cast<uint8_t>(std::lround(white * 255));
      out[0] = out[1] = out[2] = level;
      out[3] = static_cast<uint8_t>(std::lround(coverage * 255));
    }
  }
}

RgbaImage build() {
  RgbaImage atlas{3 * cursor_atlas_cell, cursor_atlas_cell,
                  std::vector<uint8_t>(size_t{3} * cursor_atlas_cell * cursor_atlas_cell * 4, 0)};
  // Arrow, tip at the hotspot (0.05, 0.04).
  paint(atlas, 0,
        {{{0.05f, 0.04f}, {0.05f, 0.72f}, {0.20f, 0.58f}, {0.31f, 0.83f}, {0.39f, 0.79f}, {0.28f, 0.55f},
          {0.48f, 0.55f}}},
        0.025f);
  // Hand: a raised finger with its tip at the hotspot (0.28, 0.08) over a palm.
  paint(atlas, 1,
        {{{0.22f, 0.08f}, {0.34f, 0.08f}, {0.34f, 0.45f}, {0.22f, 0.45f}},
         {{0.12f, 0.42f}, {0.62f, 0.42f}, {0.62f, 0.80f}, {0.20f, 0.80f}, {0.12f, 0.60f}}},
        0.025f);
  // Text beam centred on the hotspot (0.5, 0.5).
  paint(atlas, 2,
        {{{0.47f, 0.22f}, {0.53f, 0.22f}, {0.53f, 0.78f}, {0.47f, 0.78f}},
         {{0.38f, 0.20f}, {0.62f, 0.20f}, {0.62f, 0.25f}, {0.38f, 0.25f}},
         {{0.38f, 0.75f}, {0.62f, 0.75f}, {0.62f, 0.80f}, {0.38f, 0.80f}}},
        0.015f);
  return atlas;
}

}  // namespace

const RgbaImage& placeholder_cursor_atlas() {
  static const RgbaImage atlas = build();
  return atlas;
}

}  // namespace pv::compositor
