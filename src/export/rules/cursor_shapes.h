#pragma once
// The three cursor shapes of the exported video (arrow, hand, text beam), drawn into square cells of an atlas
// canvas whose height is the cell size. Shapes are designed in a 1024-unit square (y down) that maps onto the
// cell. The arrow and the hand are black bodies with a 40-unit white rim centred on the outline, a soft outer
// edge and a drop shadow; the text beam is six rectangles. No routine writes outside its cell.

#include <cstdint>
#include <vector>

#include "export/rules/rgba_image.h"

namespace pv::export_rules {

struct DesignPoint {
  double x = 0;
  double y = 0;
};

// Closed outlines (the polygon closes back to its first point); every cubic curve is flattened into 12 points.
std::vector<DesignPoint> arrow_outline();
std::vector<DesignPoint> hand_outline();

// Paints the outline's look into the cell whose left column is cell_x. Only pixels within reach of the
// outline or its shadow are measured against nearby edges, which gives the same bytes as measuring every
// pixel against every edge (fill_cursor_outline_exhaustive) in a small fraction of the time.
void fill_cursor_outline(RgbaImage& atlas, uint32_t cell_x, const std::vector<DesignPoint>& polygon);

// The plain form: every pixel of the cell against every edge, twice. Kept as the reference the fast form
// must equal byte for byte.
void fill_cursor_outline_exhaustive(RgbaImage& atlas, uint32_t cell_x, const std::vector<DesignPoint>& polygon);

void draw_arrow_cursor(RgbaImage& atlas, uint32_t cell_x);
void draw_hand_cursor(RgbaImage& atlas, uint32_t cell_x);
void draw_ibeam_cursor(RgbaImage& atlas, uint32_t cell_x);

}  // namespace pv::export_rules
