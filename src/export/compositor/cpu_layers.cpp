#include "export/compositor/cpu_layers.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>

#include "export/compositor/bilinear_scale.h"

namespace pv::export_compositor::cpu {
namespace {

pixman_format_code_t pixman_format(PixelFormat format) {
  switch (format) {
    case PixelFormat::bgra_premultiplied:
      return PIXMAN_a8r8g8b8;
    case PixelFormat::bgrx:
      return PIXMAN_x8r8g8b8;
    case PixelFormat::rgbx:
      return PIXMAN_x8b8g8r8;
    case PixelFormat::alpha:
      return PIXMAN_a8;
    case PixelFormat::sums:
      break;  // never handed to pixman
  }
  return PIXMAN_a8r8g8b8;
}

pixman_op_t pixman_operator(Operator op) {
  switch (op) {
    case Operator::source:
    case Operator::darkened_source:  // drawn as source, then black over it (composite_darkened)
      return PIXMAN_OP_SRC;
    case Operator::over:
      return PIXMAN_OP_OVER;
    case Operator::add:
      return PIXMAN_OP_ADD;
    case Operator::start_sum:
    case Operator::add_to_sum:
    case Operator::average_of_sums:
      break;  // drawn by draw_sums
  }
  return PIXMAN_OP_OVER;
}

uint16_t channel(float v) { return static_cast<uint16_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535.0f)); }

// pixman takes solid and gradient colours premultiplied.
pixman_color_t premultiplied(const Colour& c) {
  return {channel(c.r * c.a), channel(c.g * c.a), channel(c.b * c.a), channel(c.a)};
}

pixman_image_t* bits_of(const ImageView& view) {
  return pixman_image_create_bits_no_clear(pixman_format(view.format), static_cast<int>(view.width),
                                           static_cast<int>(view.height), reinterpret_cast<uint32_t*>(view.pixels),
                                           static_cast<int>(view.stride));
}

// The pixman image of a source and the coordinates of the rectangle's first pixel in it.
struct Placed {
  pixman_image_t* image = nullptr;
  int32_t x = 0, y = 0;
};

Placed place(const Source& source, int32_t canvas_x, int32_t canvas_y) {
  Placed placed;
  switch (source.kind) {
    case Source::Kind::solid: {
      const pixman_color_t colour = premultiplied(source.colour);
      placed.image = pixman_image_create_solid_fill(&colour);
      return placed;
    }
    case Source::Kind::linear_gradient: {
      pixman_gradient_stop_t stops[2] = {{pixman_int_to_fixed(0), premultiplied(source.colour)},
                                         {pixman_int_to_fixed(1), premultiplied(source.colour_to)}};
      const pixman_point_fixed_t from{pixman_double_to_fixed(source.from_x), pixman_double_to_fixed(source.from_y)};
      const pixman_point_fixed_t to{pixman_double_to_fixed(source.to_x), pixman_double_to_fixed(source.to_y)};
      placed.image = pixman_image_create_linear_gradient(&from, &to, stops, 2);
      pixman_image_set_repeat(placed.image, PIXMAN_REPEAT_PAD);
      placed.x = canvas_x, placed.y = canvas_y;
      return placed;
    }
    case Source::Kind::image:
      break;
  }
  placed.image = bits_of(source.image);
  if (source.scaled) {
    pixman_transform_t transform = {
        {{pixman_double_to_fixed(source.to_texels.x.scale), 0, pixman_double_to_fixed(source.to_texels.x.offset)},
         {0, pixman_double_to_fixed(source.to_texels.y.scale), pixman_double_to_fixed(source.to_texels.y.offset)},
         {0, 0, pixman_fixed_1}}};
    pixman_image_set_transform(placed.image, &transform);
    pixman_image_set_filter(placed.image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(placed.image, PIXMAN_REPEAT_PAD);
    placed.x = canvas_x, placed.y = canvas_y;
  } else {
    placed.x = canvas_x - source.image.origin_x, placed.y = canvas_y - source.image.origin_y;
  }
  return placed;
}

}  // namespace

Span span_where(const Axis& map, double low, double high, uint32_t limit) {
  const Axis back = map.inverse();
  double a = back.at(low), b = back.at(high);
  if (a > b) std::swap(a, b);
  // Pixel i's centre is i + 0.5.
  const double first = std::ceil(a - 0.5), last = std::floor(b - 0.5);
  Span span;
  span.begin = static_cast<int32_t>(std::clamp(first, 0.0, static_cast<double>(limit)));
  span.end = static_cast<int32_t>(std::clamp(last + 1, 0.0, static_cast<double>(limit)));
  if (span.end < span.begin) span.end = span.begin;
  return span;
}

PixelBox box_where(const Map2& map, double x_low, double x_high, double y_low, double y_high, uint32_t width,
                   uint32_t height) {
  const Span x = span_where(map.x, x_low, x_high, width), y = span_where(map.y, y_low, y_high, height);
  if (x.end <= x.begin || y.end <= y.begin) return {};
  return {static_cast<uint32_t>(x.begin), static_cast<uint32_t>(y.begin), static_cast<uint32_t>(x.end - x.begin),
          static_cast<uint32_t>(y.end - y.begin)};
}

Source image_source(const ImageView& image) {
  Source s;
  s.kind = Source::Kind::image;
  s.image = image;
  return s;
}

Source scaled_source(const ImageView& image, const Map2& canvas_to_texels) {
  Source s = image_source(image);
  s.scaled = true;
  s.to_texels = canvas_to_texels;
  return s;
}

Source solid_source(Colour colour) {
  Source s;
  s.colour = colour;
  return s;
}

Source coverage(float amount) { return solid_source({1, 1, 1, amount}); }

namespace {

// The first byte of canvas pixel (x, y) of an image placed on the canvas.
uint8_t* byte_at(const ImageView& view, uint32_t x, uint32_t y, size_t bytes_per_pixel) {
  return view.pixels + (static_cast<int64_t>(y) - view.origin_y) * static_cast<int64_t>(view.stride) +
         (static_cast<int64_t>(x) - view.origin_x) * static_cast<int64_t>(bytes_per_pixel);
}

// Plain loops over restrict pointers, which the compiler turns into vector code.
void start_sum_row(const uint8_t* __restrict from, uint16_t* __restrict sums, size_t n) {
  for (size_t i = 0; i < n; ++i) sums[i] = from[i];
}
void add_to_sum_row(const uint8_t* __restrict from, uint16_t* __restrict sums, size_t n) {
  for (size_t i = 0; i < n; ++i) sums[i] = static_cast<uint16_t>(sums[i] + from[i]);
}
void average_row(const uint16_t* __restrict sums, uint8_t* __restrict to, size_t n, uint32_t count) {
  const uint32_t half = count / 2;
  const uint32_t reciprocal = ((1u << 16) + count - 1) / count;  // exact for sums of up to 255 images
  for (size_t i = 0; i < n; ++i) to[i] = static_cast<uint8_t>(((sums[i] + half) * reciprocal) >> 16);
}

void draw_sums(const Layer& layer, uint32_t top, uint32_t bottom) {
  const size_t channels = size_t{layer.rect.width} * 4;
  for (uint32_t y = top; y < bottom; ++y) {
    if (layer.op == Operator::average_of_sums) {
      average_row(reinterpret_cast<const uint16_t*>(byte_at(layer.source.image, layer.rect.x, y, 8)),
                  byte_at(layer.target, layer.rect.x, y, 4), channels, std::max(layer.count, 1u));
      continue;
    }
    const uint8_t* from = byte_at(layer.source.image, layer.rect.x, y, 4);
    auto* sums = reinterpret_cast<uint16_t*>(byte_at(layer.target, layer.rect.x, y, 8));
    if (layer.op == Operator::start_sum)
      start_sum_row(from, sums, channels);
    else
      add_to_sum_row(from, sums, channels);
  }
}

// The rows [top, bottom) of a layer through pixman.
void composite(const Layer& layer, uint32_t top, uint32_t bottom) {
  const auto x = static_cast<int32_t>(layer.rect.x), y = static_cast<int32_t>(top);
  Placed source = place(layer.source, x, y);
  Placed mask;
  if (layer.masked) mask = place(layer.mask, x, y);
  pixman_image_t* target = bits_of(layer.target);
  pixman_image_composite32(pixman_operator(layer.op), source.image, mask.image, target, source.x, source.y, mask.x,
                           mask.y, x - layer.target.origin_x, y - layer.target.origin_y,
                           static_cast<int32_t>(layer.rect.width), static_cast<int32_t>(bottom - top));
  pixman_image_unref(target);
  if (mask.image) pixman_image_unref(mask.image);
  pixman_image_unref(source.image);
}

}  // namespace

void draw_layers(const std::vector<Layer>& layers, uint32_t row_begin, uint32_t row_end) {
  for (const Layer& layer : layers) {
    const uint32_t top = std::max(layer.rect.y, row_begin);
    const uint32_t bottom = std::min(layer.rect.y + layer.rect.height, row_end);
    if (layer.rect.empty() || top >= bottom) continue;
    if (layer.op == Operator::start_sum || layer.op == Operator::add_to_sum || layer.op == Operator::average_of_sums) {
      draw_sums(layer, top, bottom);
      continue;
    }
    if (scale_bilinear(layer, top, bottom)) continue;
    if (layer.op == Operator::darkened_source) {
      Layer copy = layer;
      copy.masked = false;
      composite(copy, top, bottom);
      Layer shade = layer;
      shade.op = Operator::over;
      shade.source = solid_source({0, 0, 0, 1});
      composite(shade, top, bottom);
      continue;
    }
    composite(layer, top, bottom);
  }
}

}  // namespace pv::export_compositor::cpu
