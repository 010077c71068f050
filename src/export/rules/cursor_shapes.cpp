#include "export/rules/cursor_shapes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace pv::export_rules {
namespace {

constexpr double kDesignUnits = 1024.0;
constexpr int kCurvePieces = 12;

// The look of an outline, in design units.
constexpr double kRimHalfWidth = 20.0;  // white rim on both sides of the outline
constexpr double kSoftEdgeEnd = 23.5;   // the rim fades into the shadow up to here
constexpr double kShadowDx = 14.0;      // shadow offset, right
constexpr double kShadowDy = 22.0;      // shadow offset, down
constexpr double kShadowAlpha = 0.42;
constexpr double kShadowFullUntil = 20.0;   // full shadow alpha up to this distance from the moved outline
constexpr double kShadowFadeLength = 32.0;  // then fading to zero over this length
constexpr double kShadowReach = kShadowFullUntil + kShadowFadeLength;  // 52: no shadow beyond
constexpr double kAlphaFloor = 0.001;                                  // below this the pixel is left as it is

// Culling margin (design units) that keeps the bounding-box test conservative against rounding.
constexpr double kCullMargin = 1.0;
constexpr uint32_t kTile = 16;  // pixels per side of a culling tile

struct PathBuilder {
  std::vector<DesignPoint> points;
  void move(double x, double y) { points.push_back({x, y}); }
  void line(double x, double y) { points.push_back({x, y}); }
  void cubic(double x1, double y1, double x2, double y2, double x3, double y3) {
    const DesignPoint p0 = points.back();
    for (int k = 1; k <= kCurvePieces; ++k) {
      const double t = static_cast<double>(k) / kCurvePieces;
      const double u = 1.0 - t;
      const double w0 = u * u * u;
      const double w1 = 3.0 * u * u * t;
      const double w2 = 3.0 * u * t * t;
      const double w3 = t * t * t;
      points.push_back({w0 * p0.x + w1 * x1 + w2 * x2 + w3 * x3, w0 * p0.y + w1 * y1 + w2 * y2 + w3 * y3});
    }
  }
};

struct Edge {
  DesignPoint a;
  DesignPoint b;
  double min_x, max_x, min_y, max_y;
};

std::vector<Edge> edges_of(const std::vector<DesignPoint>& polygon) {
  std::vector<Edge> edges;
  const size_t n = polygon.size();
  edges.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const DesignPoint a = polygon[i];
    const DesignPoint b = polygon[(i + 1) % n];  // the last edge closes the polygon
    edges.push_back({a, b, std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)});
  }
  return edges;
}

double distance_to_edge(double px, double py, const Edge& e) {
  const double ex = e.b.x - e.a.x;
  const double ey = e.b.y - e.a.y;
  const double len2 = ex * ex + ey * ey;
  double t = 0.0;
  if (len2 > 0.0) t = std::clamp(((px - e.a.x) * ex + (py - e.a.y) * ey) / len2, 0.0, 1.0);
  return std::hypot(px - (e.a.x + t * ex), py - (e.a.y + t * ey));
}

// Whether a horizontal ray from (px, py) to the right crosses the edge; the crossing column does not depend
// on px, so a row can compute it once.
bool spans_row(const Edge& e, double py) { return (e.a.y > py) != (e.b.y > py); }
double crossing_x(const Edge& e, double py) { return (e.b.x - e.a.x) * (py - e.a.y) / (e.b.y - e.a.y) + e.a.x; }

double shadow_alpha(double ds) {
  if (ds <= kShadowFullUntil) return kShadowAlpha;
  if (ds < kShadowReach) return kShadowAlpha * (1.0 - (ds - kShadowFullUntil) / kShadowFadeLength);
  return 0.0;
}

// The pixel for signed distances d (outline) and ds (moved outline); nothing to leave the pixel unchanged.
std::optional<std::array<uint8_t, 4>> outline_pixel(double d, double ds) {
  const double m = shadow_alpha(ds);
  if (d < -kRimHalfWidth) return std::array<uint8_t, 4>{0, 0, 0, 255};
  if (d <= kRimHalfWidth) return std::array<uint8_t, 4>{255, 255, 255, 255};
  if (d <= kSoftEdgeEnd) {
    const double c = std::clamp((kSoftEdgeEnd - d) / (kSoftEdgeEnd - kRimHalfWidth), 0.0, 1.0);
    const double a = (1.0 - c) * m + c;
    if (a <= kAlphaFloor) return std::nullopt;
    const auto alpha = static_cast<uint8_t>(std::clamp(a, 0.0, 1.0) * 255.0);
    const auto grey = static_cast<uint8_t>(std::clamp(c * 255.0 / a, 0.0, 255.0));
    return std::array<uint8_t, 4>{grey, grey, grey, alpha};
  }
  if (m <= kAlphaFloor) return std::nullopt;
  return std::array<uint8_t, 4>{0, 0, 0, static_cast<uint8_t>(m * 255.0)};
}

void put(RgbaImage& atlas, uint32_t x, uint32_t y, const std::array<uint8_t, 4>& rgba) {
  std::copy(rgba.begin(), rgba.end(), atlas.at(x, y));
}

// Columns of the cell that exist in the atlas.
uint32_t cell_columns(const RgbaImage& atlas, uint32_t cell_x) {
  const uint32_t cell = atlas.height;
  return cell_x >= atlas.width ? 0 : std::min(cell, atlas.width - cell_x);
}

// Crossing columns of a row, sorted: the number greater than px decides inside (odd) or outside.
void row_crossings(const std::vector<Edge>& edges, double py, std::vector<double>& out) {
  out.clear();
  for (const Edge& e : edges) {
    if (spans_row(e, py)) out.push_back(crossing_x(e, py));
  }
  std::sort(out.begin(), out.end());
}

bool inside_by_crossings(const std::vector<double>& crossings, double px) {
  const auto first_right = std::upper_bound(crossings.begin(), crossings.end(), px);
  return (crossings.end() - first_right) % 2 == 1;
}

// Edges whose bounding box lies within reach of a design-space rectangle.
void edges_near(const std::vector<Edge>& edges, double x0, double y0, double x1, double y1, double reach,
                std::vector<const Edge*>& out) {
  out.clear();
  for (const Edge& e : edges) {
    const double dx = std::max({0.0, e.min_x - x1, x0 - e.max_x});
    const double dy = std::max({0.0, e.min_y - y1, y0 - e.max_y});
    if (std::hypot(dx, dy) <= reach + kCullMargin) out.push_back(&e);
  }
}

double nearest(const std::vector<const Edge*>& near, double px, double py) {
  double best = std::numeric_limits<double>::infinity();
  for (const Edge* e : near) best = std::min(best, distance_to_edge(px, py, *e));
  return best;
}

}  // namespace

std::vector<DesignPoint> arrow_outline() {
  PathBuilder p;
  p.move(405.92, 594.72);
  p.line(524.07, 848.32);
  p.cubic(530.72, 862.69, 524.60, 879.46, 510.23, 886.11);
  p.line(406.98, 934.28);
  p.cubic(392.61, 940.93, 375.85, 934.81, 369.19, 920.44);
  p.line(248.39, 661.25);
  p.line(99.63, 810.00);
  p.cubic(88.45, 821.18, 70.62, 821.18, 59.45, 810.00);
  p.cubic(54.13, 804.68, 51.20, 797.49, 51.20, 789.78);
  p.line(51.20, 69.43);
  p.cubic(51.20, 53.73, 63.97, 40.96, 79.67, 40.96);
  p.cubic(86.86, 40.96, 93.51, 43.62, 98.83, 48.41);
  p.line(628.11, 529.79);
  p.cubic(639.82, 540.43, 640.62, 558.26, 629.97, 569.97);
  p.cubic(625.18, 575.29, 618.26, 578.75, 611.08, 579.28);
  p.line(405.92, 594.72);
  return std::move(p.points);
}

std::vector<DesignPoint> hand_outline() {
  PathBuilder p;
  p.move(370, 86);
  p.cubic(424, 86, 468, 130, 468, 184);
  p.line(468, 348);
  p.cubic(486, 337, 507, 331, 530, 331);
  p.cubic(571, 331, 607, 352, 628, 383);
  p.cubic(647, 371, 670, 364, 695, 364);
  p.cubic(749, 364, 795, 399, 811, 448);
  p.cubic(828, 440, 847, 435, 867, 435);
  p.cubic(936, 435, 992, 491, 992, 560);
  p.line(992, 662);
  p.cubic(992, 854, 836, 1010, 644, 1010);
  p.line(469, 1010);
  p.cubic(365, 1010, 267, 961, 205, 878);
  p.line(69, 696);
  p.cubic(30, 644, 41, 570, 93, 531);
  p.cubic(141, 495, 208, 501, 249, 542);
  p.line(272, 565);
  p.line(272, 184);
  p.cubic(272, 130, 316, 86, 370, 86);
  return std::move(p.points);
}

void fill_cursor_outline_exhaustive(RgbaImage& atlas, uint32_t cell_x, const std::vector<DesignPoint>& polygon) {
  if (polygon.empty()) return;
  const std::vector<Edge> edges = edges_of(polygon);
  const double s = atlas.height / kDesignUnits;
  const uint32_t columns = cell_columns(atlas, cell_x);
  auto signed_distance = [&edges](double px, double py) {
    bool inside = false;
    double best = std::numeric_limits<double>::infinity();
    for (const Edge& e : edges) {
      best = std::min(best, distance_to_edge(px, py, e));
      if (spans_row(e, py) && px < crossing_x(e, py)) inside = !inside;
    }
    return inside ? -best : best;
  };
  for (uint32_t j = 0; j < atlas.height; ++j) {
    for (uint32_t i = 0; i < columns; ++i) {
      const double px = i / s;
      const double py = j / s;
      const auto rgba = outline_pixel(signed_distance(px, py), signed_distance(px - kShadowDx, py - kShadowDy));
      if (rgba) put(atlas, cell_x + i, j, *rgba);
    }
  }
}

void fill_cursor_outline(RgbaImage& atlas, uint32_t cell_x, const std::vector<DesignPoint>& polygon) {
  if (polygon.empty()) return;
  const std::vector<Edge> edges = edges_of(polygon);
  const double s = atlas.height / kDesignUnits;
  const uint32_t columns = cell_columns(atlas, cell_x);

  // Inside or outside needs every edge, but only once per row: the crossing columns of each row.
  std::vector<std::vector<double>> crossings_outline(atlas.height), crossings_shadow(atlas.height);
  for (uint32_t j = 0; j < atlas.height; ++j) {
    row_crossings(edges, j / s, crossings_outline[j]);
    row_crossings(edges, j / s - kShadowDy, crossings_shadow[j]);
  }

  std::vector<const Edge*> near_outline, near_shadow;
  for (uint32_t tile_y = 0; tile_y < atlas.height; tile_y += kTile) {
    const uint32_t rows_end = std::min(atlas.height, tile_y + kTile);
    for (uint32_t tile_x = 0; tile_x < columns; tile_x += kTile) {
      const uint32_t cols_end = std::min(columns, tile_x + kTile);
      // Exact distances matter only within reach: up to the soft edge's end for the outline (beyond it only
      // inside or outside counts), up to the shadow's reach for the moved outline.
      const double x0 = tile_x / s;
      const double x1 = (cols_end - 1) / s;
      const double y0 = tile_y / s;
      const double y1 = (rows_end - 1) / s;
      edges_near(edges, x0, y0, x1, y1, kSoftEdgeEnd, near_outline);
      edges_near(edges, x0 - kShadowDx, y0 - kShadowDy, x1 - kShadowDx, y1 - kShadowDy, kShadowReach, near_shadow);
      for (uint32_t j = tile_y; j < rows_end; ++j) {
        const double py = j / s;
        for (uint32_t i = tile_x; i < cols_end; ++i) {
          const double px = i / s;
          const double dist = nearest(near_outline, px, py);
          const double d = inside_by_crossings(crossings_outline[j], px) ? -dist : dist;
          const double dist_s = nearest(near_shadow, px - kShadowDx, py - kShadowDy);
          const double ds = inside_by_crossings(crossings_shadow[j], px - kShadowDx) ? -dist_s : dist_s;
          const auto rgba = outline_pixel(d, ds);
          if (rgba) put(atlas, cell_x + i, j, *rgba);
        }
      }
    }
  }
}

void draw_arrow_cursor(RgbaImage& atlas, uint32_t cell_x) { fill_cursor_outline(atlas, cell_x, arrow_outline()); }

void draw_hand_cursor(RgbaImage& atlas, uint32_t cell_x) { fill_cursor_outline(atlas, cell_x, hand_outline()); }

void draw_ibeam_cursor(RgbaImage& atlas, uint32_t cell_x) {
  struct Bar {
    bool white;
    double x, y, w, h;  // on a 64-unit grid
  };
  // White frame first, then the black core over it.
  constexpr Bar bars[] = {
      {true, 29, 10, 6, 44},  {true, 21, 8, 22, 5},  {true, 21, 51, 22, 5},
      {false, 30, 12, 4, 40}, {false, 22, 9, 20, 3}, {false, 22, 52, 20, 3},
  };
  const double u = atlas.height / 64.0;
  const uint32_t columns = cell_columns(atlas, cell_x);
  for (const Bar& bar : bars) {
    const long x0 = std::lround(bar.x * u);
    const long y0 = std::lround(bar.y * u);
    const long x1 = x0 + std::lround(bar.w * u);
    const long y1 = y0 + std::lround(bar.h * u);
    const uint8_t v = bar.white ? 255 : 0;
    for (long y = std::max(y0, 0L); y < std::min<long>(y1, atlas.height); ++y) {
      for (long x = std::max(x0, 0L); x < std::min<long>(x1, columns); ++x) {
        put(atlas, cell_x + static_cast<uint32_t>(x), static_cast<uint32_t>(y), {v, v, v, 255});
      }
    }
  }
}

}  // namespace pv::export_rules
