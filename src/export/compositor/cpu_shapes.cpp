#include "export/compositor/cpu_shapes.h"

#include <algorithm>
#include <cmath>

namespace pv::export_compositor::cpu {
namespace {

float clampf(float v, float lo, float hi) { return std::max(lo, std::min(hi, v)); }
uint8_t to_byte(float v) { return static_cast<uint8_t>(std::lround(clampf(v, 0, 1) * 255)); }

// The rounded box's signed distance (the GL program's formula) at p, for a box 0..1 of corner radius r.
float rounded_distance(float px, float py, float r) {
  const float qx = std::fabs(px - 0.5f) - (0.5f - r), qy = std::fabs(py - 0.5f) - (0.5f - r);
  const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  const float outside = std::sqrt(ox * ox + oy * oy);
  return outside + std::min(std::max(qx, qy), 0.0f) - r;
}

bool outside01(float x, float y) { return x < 0 || x > 1 || y < 0 || y > 1; }

struct Point {
  float x, y;
};
Point at_centre(const Map2& map, uint32_t x, uint32_t y) {
  return {static_cast<float>(map.x.at(x + 0.5)), static_cast<float>(map.y.at(y + 0.5))};
}

float coverage_at(const CoverageImage& image, uint32_t x, uint32_t y) {
  const PixelBox& b = image.box;
  if (x < b.x || y < b.y || x >= b.x + b.width || y >= b.y + b.height) return 0;
  return static_cast<float>(image.row(y)[x - b.x]) / 255.0f;
}

// The source's aspect and the output's, as the GL program clamps them.
struct Aspects {
  double source, output;
};
Aspects aspects_of(const Uniforms& u) {
  return {std::max(static_cast<double>(u.source_aspect), 0.01), std::max(static_cast<double>(u.output_aspect), 0.01)};
}
// v -> (v - 0.5) * scale + 0.5.
Axis about_centre(double scale) { return {scale, 0.5 - 0.5 * scale}; }

}  // namespace

Map2 canvas_to_fitted(const Uniforms& u, uint32_t width, uint32_t height) {
  const double p = std::clamp(static_cast<double>(u.style_padding), 0.0, 0.35);
  const double inner = 1 - 2 * p;
  Map2 local{{1.0 / std::max(width, 1u) / inner, -p / inner}, {1.0 / std::max(height, 1u) / inner, -p / inner}};
  const auto [a, o] = aspects_of(u);
  Map2 fit;
  (o > a ? fit.x : fit.y) = about_centre(o > a ? o / a : a / o);
  return local.then(fit);
}

Map2 fitted_to_source(const Uniforms& u, bool previous) {
  const double s = u.scale;
  Map2 zoomed{{1 / s, -0.5 / s + u.offset_x}, {1 / s, -0.5 / s + u.offset_y}};
  if (previous) zoomed = zoomed.then(Map2{{u.motion_ratio, u.motion_x}, {u.motion_ratio, u.motion_y}});
  return zoomed.then(Map2{{u.crop_width, u.crop_x}, {u.crop_height, u.crop_y}});
}

Map2 canvas_to_fill(const Uniforms& u, uint32_t width, uint32_t height) {
  Map2 uv{{1.0 / std::max(width, 1u), 0}, {1.0 / std::max(height, 1u), 0}};
  const auto [a, o] = aspects_of(u);
  Map2 fill;
  (o > a ? fill.y : fill.x) = about_centre(o > a ? a / o : o / a);
  return uv.then(fill);
}

void CoverageImage::reset(const PixelBox& area) {
  box = area;
  stride = (size_t{area.width} + 3) & ~size_t{3};
  bytes.assign(stride * std::max(area.height, 1u), 0);
}

ImageView CoverageImage::view() {
  return {bytes.data(),       std::max(box.width, 1u),     std::max(box.height, 1u),   stride,
          PixelFormat::alpha, static_cast<int32_t>(box.x), static_cast<int32_t>(box.y)};
}

VideoShape video_shape(const Uniforms& u, uint32_t width, uint32_t height) {
  VideoShape shape;
  const Map2 fitted = canvas_to_fitted(u, width, height);
  shape.box = box_where(fitted, 0, 1, 0, 1, width, height);
  const float r = clampf(u.corner_radius, 0, 0.5f);
  shape.inside.reset(shape.box);
  shape.full_top = shape.full_bottom = shape.box.y;
  bool seen_full = false;
  for (uint32_t y = shape.box.y; y < shape.box.y + shape.box.height; ++y) {
    uint8_t* row = shape.inside.row(y);
    bool full = true;
    for (uint32_t x = shape.box.x; x < shape.box.x + shape.box.width; ++x) {
      const Point f = at_centre(fitted, x, y);
      const bool in = rounded_distance(f.x, f.y, r) <= 0 && !outside01(f.x, f.y);
      row[x - shape.box.x] = in ? 255 : 0;
      full = full && in;
    }
    if (full && !seen_full) shape.full_top = y, seen_full = true;
    if (full) shape.full_bottom = y + 1;
  }
  for (uint32_t y = shape.box.y; y < shape.box.y + shape.box.height; ++y) {
    if (y >= shape.full_top && y < shape.full_bottom) continue;
    const uint8_t* row = shape.inside.row(y);
    const uint8_t* first = std::find(row, row + shape.box.width, 255);
    const uint8_t* end = std::find(first, row + shape.box.width, 0);
    if (first != end)
      shape.edge_rows.push_back(
          {shape.box.x + static_cast<uint32_t>(first - row), y, static_cast<uint32_t>(end - first), 1});
  }
  if (u.shadow_opacity > 0) {
    shape.shadow.reset(box_where(fitted, -0.15, 1.15, -0.15, 1.15, width, height));
    const PixelBox& b = shape.shadow.box;
    for (uint32_t y = b.y; y < b.y + b.height; ++y)
      for (uint32_t x = b.x; x < b.x + b.width; ++x) {
        const Point f = at_centre(fitted, x, y);
        const float dist = rounded_distance(f.x, f.y, r);
        if (dist <= 0) continue;
        const float t = clampf(1 - dist / 0.14f, 0, 1);
        shape.shadow.row(y)[x - b.x] = to_byte(u.shadow_opacity * t * t * (3 - 2 * t));
      }
  }
  return shape;
}

Map2 canvas_to_camera(const Uniforms& u, uint32_t width, uint32_t height) {
  const double w = u.camera_scale, h = u.camera_scale * u.source_aspect;
  const Map2 in_box{{1 / w, -u.camera_x / w}, {1 / h, -u.camera_y / h}};
  const double aspect = std::max(static_cast<double>(u.camera_aspect), 1e-6);
  const double sx = std::min(1.0, 1 / aspect), sy = std::min(1.0, aspect);
  const Map2 square{{sx, 0.5 - 0.5 * sx}, {sy, 0.5 - 0.5 * sy}};
  const Map2 mirrored{{-1, 1}, {1, 0}};
  return canvas_to_fitted(u, width, height).then(in_box).then(square).then(mirrored);
}

CoverageImage camera_coverage(const Uniforms& u, const VideoShape& shape, uint32_t width, uint32_t height) {
  CoverageImage out;
  if (u.camera_enabled <= 0.5f || u.camera_scale <= 0) return out;
  const Map2 fitted = canvas_to_fitted(u, width, height);
  const double w = u.camera_scale, h = u.camera_scale * u.source_aspect;
  out.reset(
      intersect(box_where(fitted, u.camera_x, u.camera_x + w, u.camera_y, u.camera_y + h, width, height), shape.box));
  const float cr = clampf(u.camera_radius, 0, 0.5f);
  const auto fw = static_cast<float>(w), fh = static_cast<float>(h);
  for (uint32_t y = out.box.y; y < out.box.y + out.box.height; ++y)
    for (uint32_t x = out.box.x; x < out.box.x + out.box.width; ++x) {
      const Point f = at_centre(fitted, x, y);
      const float cx = (f.x - u.camera_x) / fw, cy = (f.y - u.camera_y) / fh;
      if (rounded_distance(cx, cy, cr) <= 0) out.row(y)[x - out.box.x] = shape.inside.row(y)[x - shape.box.x];
    }
  return out;
}

void click_ring_coverage(const Uniforms& u, const VideoShape& shape, uint32_t width, uint32_t height,
                         CoverageImage& out) {
  out.box = {};
  if (u.click_progress < 0) return;
  const float k = clampf(u.click_progress, 0, 1);
  const float radius = 0.008f + k * 0.035f;
  const double reach = radius + 0.0045 + 0.001;
  const double aspect = std::max(std::fabs(static_cast<double>(u.source_aspect)), 1e-6);
  const Map2 to_source = canvas_to_fitted(u, width, height).then(fitted_to_source(u));
  out.reset(intersect(box_where(to_source, u.click_x - reach / aspect, u.click_x + reach / aspect, u.click_y - reach,
                                u.click_y + reach, width, height),
                      shape.box));
  for (uint32_t y = out.box.y; y < out.box.y + out.box.height; ++y)
    for (uint32_t x = out.box.x; x < out.box.x + out.box.width; ++x) {
      const Point s = at_centre(to_source, x, y);
      const float ex = s.x - u.click_x, ey = s.y - u.click_y;
      const float ax = ex * u.source_aspect;
      const float cdist = std::sqrt(ax * ax + ey * ey);
      const float e = clampf((std::fabs(cdist - radius) - 0.0015f) / 0.003f, 0, 1);
      const float ring = 1 - e * e * (3 - 2 * e);
      out.row(y)[x - out.box.x] = to_byte(ring * (1 - k) * 0.82f * coverage_at(shape.inside, x, y));
    }
}

FittedBox label_box(const Uniforms& u) {
  const double h = 0.075, w = 0.075 * (512.0 / 96.0) / std::max(static_cast<double>(u.source_aspect), 0.01);
  return {0.5 - w * 0.5, 0.88 - h * 0.5, w, h};
}

}  // namespace pv::export_compositor::cpu
