#pragma once
// The CPU compositor's drawing steps as plain data, and the one place that hands them to pixman. A frame is a
// list of layers drawn in order; each layer composites a source (an image under an axis-aligned scale, a solid
// colour or a linear gradient), optionally through a mask, into a rectangle of a target. Every image is placed
// in canvas coordinates (its transform maps canvas pixels to its own texels), so a horizontal band of the
// canvas can be drawn by itself: draw_layers draws only the rows of one band, and bands run on any threads.
//
// Threads: draw_layers may run on several threads at once for disjoint bands of the same layers.

#include <cstdint>
#include <vector>

#include "export/compositor/draw_boxes.h"

namespace pv::export_compositor::cpu {

// v -> scale * v + offset on one axis.
struct Axis {
  double scale = 1, offset = 0;
  double at(double v) const { return scale * v + offset; }
  // This map, then `next`.
  Axis then(const Axis& next) const { return {next.scale * scale, next.scale * offset + next.offset}; }
  Axis inverse() const { return {1 / scale, -offset / scale}; }
};
struct Map2 {
  Axis x, y;
  Map2 then(const Map2& next) const { return {x.then(next.x), y.then(next.y)}; }
};

// [begin, end) of the pixels of [0, limit) whose centres the map takes into [low, high].
struct Span {
  int32_t begin = 0, end = 0;
};
Span span_where(const Axis& map, double low, double high, uint32_t limit);
PixelBox box_where(const Map2& map, double x_low, double x_high, double y_low, double y_high, uint32_t width,
                   uint32_t height);

enum class PixelFormat : uint8_t {
  bgra_premultiplied,  // B, G, R, A bytes, colours premultiplied by alpha
  bgrx,                // B, G, R and an ignored byte: opaque
  rgbx,                // R, G, B and an ignored byte: opaque (the wallpaper's RGBA bytes)
  alpha,               // one coverage byte a pixel
  sums,                // four 16-bit sums a pixel (B, G, R, A), for averaging
};

// Pixels owned elsewhere, placed on the canvas with their top-left corner at (origin_x, origin_y).
struct ImageView {
  uint8_t* pixels = nullptr;
  uint32_t width = 0, height = 0;
  size_t stride = 0;  // bytes between rows
  PixelFormat format = PixelFormat::bgra_premultiplied;
  int32_t origin_x = 0, origin_y = 0;
};

struct Colour {
  float r = 0, g = 0, b = 0, a = 1;  // straight, 0..1
};

struct Source {
  enum class Kind : uint8_t { image, solid, linear_gradient } kind = Kind::solid;
  ImageView image;
  // For an image: canvas pixels to the image's texels, sampled bilinearly with the edges repeated (the way the
  // GL path samples its textures). Without it the image lies unscaled at its origin.
  bool scaled = false;
  Map2 to_texels;
  Colour colour;  // a solid colour, or the gradient's start
  Colour colour_to;
  double from_x = 0, from_y = 0, to_x = 1, to_y = 0;  // the gradient's end points on the canvas
};

// source, over and add are pixman's; darkened_source copies an opaque source with each colour times one less
// the mask's coverage (a shadow over the background, in one pass: as source and then black over it through the
// mask); the sum operators average images exactly (pixman has no average): start_sum and add_to_sum write and
// add an unscaled image's channels into a target of 16-bit sums (PixelFormat::sums), and average_of_sums writes
// an unscaled sums image divided by `count` into the target.
enum class Operator : uint8_t { source, over, add, darkened_source, start_sum, add_to_sum, average_of_sums };

struct Layer {
  Operator op = Operator::over;
  Source source;
  bool masked = false;
  Source mask;  // its alpha (or coverage) scales the source
  ImageView target;
  PixelBox rect;       // on the canvas
  uint32_t count = 1;  // images summed, for average_of_sums
};

Source image_source(const ImageView& image);
Source scaled_source(const ImageView& image, const Map2& canvas_to_texels);
Source solid_source(Colour colour);
// A mask of constant coverage 0..1.
Source coverage(float amount);

// Draws the layers' rows in [row_begin, row_end) of the canvas, in order.
void draw_layers(const std::vector<Layer>& layers, uint32_t row_begin, uint32_t row_end);

}  // namespace pv::export_compositor::cpu
