#include "export/compositor/draw_boxes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace pv::export_compositor {
namespace {

// Pixels added on every side of a box: more than any rounding between the shader's and this file's math.
constexpr float margin_pixels = 2;

struct Span {
  float low, high;
};

struct Area {
  Span x, y;
};

Span ordered(float a, float b) { return {std::min(a, b), std::max(a, b)}; }

// The shader's mapping of a point of the video rectangle (0..1 on each side) to the canvas (0..1).
struct RectToCanvas {
  float padding, aspect_x = 1, aspect_y = 1;  // the fit of the video's aspect into the padded box

  explicit RectToCanvas(const Uniforms& u) : padding(std::clamp(u.style_padding, 0.0f, 0.35f)) {
    const float a = std::max(u.source_aspect, 0.01f), o = std::max(u.output_aspect, 0.01f);
    if (o > a)
      aspect_x = a / o;
    else
      aspect_y = o / a;
  }
  Span x(Span s) const { return map(s, aspect_x); }
  Span y(Span s) const { return map(s, aspect_y); }

private:
  Span map(Span s, float fit) const {
    auto one = [&](float f) { return padding + ((f - 0.5f) * fit + 0.5f) * (1.0f - 2.0f * padding); };
    return ordered(one(s.low), one(s.high));
  }
};

PixelBox pixels_of(const Area& canvas, uint32_t width, uint32_t height) {
  auto span = [](Span s, uint32_t size, uint32_t& start, uint32_t& length) {
    const float n = static_cast<float>(size);
    // Pixel k's centre lies at (k + 0.5) / size.
    const float first = std::floor(s.low * n - 0.5f - margin_pixels);
    const float last = std::ceil(s.high * n - 0.5f + margin_pixels);
    const float from = std::clamp(first, 0.0f, n), to = std::clamp(last + 1, 0.0f, n);
    start = static_cast<uint32_t>(from);
    length = to > from ? static_cast<uint32_t>(to - from) : 0;
  };
  PixelBox box;
  span(canvas.x, width, box.x, box.width);
  span(canvas.y, height, box.y, box.height);
  if (box.empty()) return {};
  return box;
}

// The pixels whose centres lie inside the area by the margin (empty when none do).
PixelBox pixels_within(const Area& canvas, uint32_t width, uint32_t height) {
  auto span = [](Span s, uint32_t size, uint32_t& start, uint32_t& length) {
    const float n = static_cast<float>(size);
    const float first = std::ceil(s.low * n - 0.5f + margin_pixels);
    const float last = std::floor(s.high * n - 0.5f - margin_pixels);
    const float from = std::clamp(first, 0.0f, n), to = std::clamp(last + 1, 0.0f, n);
    start = static_cast<uint32_t>(from);
    length = to > from ? static_cast<uint32_t>(to - from) : 0;
  };
  PixelBox box;
  span(canvas.x, width, box.x, box.width);
  span(canvas.y, height, box.y, box.height);
  if (box.empty()) return {};
  return box;
}

// A box in the source's coordinates (after crop and zoom) in the video rectangle's, or nothing when the zoom
// or the crop is degenerate.
bool source_to_rect(const Uniforms& u, Area& area) {
  if (!(u.scale > 0) || !(u.crop_width > 0) || !(u.crop_height > 0)) return false;
  auto map = [&](Span s, float crop_origin, float crop_size, float offset) {
    auto one = [&](float v) { return ((v - crop_origin) / crop_size - offset) * u.scale + 0.5f; };
    return ordered(one(s.low), one(s.high));
  };
  area.x = map(area.x, u.crop_x, u.crop_width, u.offset_x);
  area.y = map(area.y, u.crop_y, u.crop_height, u.offset_y);
  return std::isfinite(area.x.low) && std::isfinite(area.x.high) && std::isfinite(area.y.low) &&
         std::isfinite(area.y.high);
}

}  // namespace

PixelBox unite(const PixelBox& a, const PixelBox& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  const uint32_t x = std::min(a.x, b.x), y = std::min(a.y, b.y);
  return {x, y, std::max(a.x + a.width, b.x + b.width) - x, std::max(a.y + a.height, b.y + b.height) - y};
}

PixelBox intersect(const PixelBox& a, const PixelBox& b) {
  const uint32_t x = std::max(a.x, b.x), y = std::max(a.y, b.y);
  const uint32_t right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
  if (right <= x || bottom <= y) return {};
  return {x, y, right - x, bottom - y};
}

PixelBox video_box(const Uniforms& u, uint32_t output_width, uint32_t output_height) {
  const RectToCanvas to_canvas(u);
  return pixels_of({to_canvas.x({0, 1}), to_canvas.y({0, 1})}, output_width, output_height);
}

PixelBox interior_box(const Uniforms& u, uint32_t output_width, uint32_t output_height) {
  if (!(u.scale > 0) || !std::isfinite(u.scale)) return {};
  // Inside [r, 1 - r] on both axes the corner distance is negative: the shader's straight sides.
  const float r = std::clamp(u.corner_radius, 0.0f, 0.5f);
  const Span rect{r, 1 - r};
  // The source point is affine in the rectangle's point: the span's ends bound it.
  auto source_inside = [&](Span s, float offset, float crop_origin, float crop_size) {
    auto one = [&](float f) { return crop_origin + ((f - 0.5f) / u.scale + offset) * crop_size; };
    const Span source = ordered(one(s.low), one(s.high));
    constexpr float slack = 1e-4f;
    return source.low >= slack && source.high <= 1 - slack;
  };
  if (!source_inside(rect, u.offset_x, u.crop_x, u.crop_width) ||
      !source_inside(rect, u.offset_y, u.crop_y, u.crop_height))
    return {};
  const RectToCanvas to_canvas(u);
  return pixels_within({to_canvas.x(rect), to_canvas.y(rect)}, output_width, output_height);
}

PixelBox unread_background_texels(const Uniforms& u, const PixelBox& inner, uint32_t output_width,
                                  uint32_t output_height, uint32_t texture_width, uint32_t texture_height) {
  if (inner.empty()) return {};
  const float a = std::max(u.source_aspect, 0.01f), o = std::max(u.output_aspect, 0.01f);
  // The shader's fill of the canvas by the source's aspect, clamped as it clamps it.
  auto fill_x = [&](float uv) { return std::clamp(o > a ? uv : (uv - 0.5f) * o / a + 0.5f, 0.0f, 1.0f); };
  auto fill_y = [&](float uv) { return std::clamp(o > a ? (uv - 0.5f) * a / o + 0.5f : uv, 0.0f, 1.0f); };
  auto span = [](auto fill, uint32_t from, uint32_t to, uint32_t pixels, uint32_t texels, uint32_t& start,
                 uint32_t& length) {
    const float n = static_cast<float>(pixels), m = static_cast<float>(texels);
    // A linear sample at texel coordinate t reads texels floor(t) and floor(t) + 1. The last pixel before the
    // inner box reads up to the first of these bounds, the first pixel after it down from the second.
    const float first = std::floor(fill((static_cast<float>(from) - 0.5f) / n) * m - 0.5f) + 2 + margin_pixels;
    const float end = std::floor(fill((static_cast<float>(to) + 0.5f) / n) * m - 0.5f) - margin_pixels;
    const float low = std::clamp(first, 0.0f, m), high = std::clamp(end, 0.0f, m);
    start = static_cast<uint32_t>(low);
    length = high > low ? static_cast<uint32_t>(high - low) : 0;
  };
  const PixelBox in = intersect(inner, PixelBox{0, 0, output_width, output_height});
  if (in.empty()) return {};
  PixelBox box;
  span(fill_x, in.x, in.x + in.width, output_width, texture_width, box.x, box.width);
  span(fill_y, in.y, in.y + in.height, output_height, texture_height, box.y, box.height);
  if (box.empty()) return {};
  return box;
}

PixelBox shrink(const PixelBox& box, uint32_t dx, uint32_t dy) {
  if (box.width <= 2 * dx || box.height <= 2 * dy) return {};
  return {box.x + dx, box.y + dy, box.width - 2 * dx, box.height - 2 * dy};
}

std::vector<PixelBox> around(const PixelBox& area, const PixelBox& inner_box) {
  const PixelBox inner = intersect(area, inner_box);
  if (inner.empty()) return area.empty() ? std::vector<PixelBox>{} : std::vector<PixelBox>{area};
  const uint32_t right = area.x + area.width, bottom = area.y + area.height;
  const uint32_t inner_right = inner.x + inner.width, inner_bottom = inner.y + inner.height;
  const PixelBox parts[] = {
      {area.x, area.y, area.width, inner.y - area.y},
      {area.x, inner_bottom, area.width, bottom - inner_bottom},
      {area.x, inner.y, inner.x - area.x, inner.height},
      {inner_right, inner.y, right - inner_right, inner.height},
  };
  std::vector<PixelBox> boxes;
  for (const PixelBox& part : parts)
    if (!part.empty()) boxes.push_back(part);
  return boxes;
}

std::vector<PixelBox> overlay_boxes(const Uniforms& u, const ShaderFeatures& features, uint32_t output_width,
                                    uint32_t output_height) {
  const PixelBox video = video_box(u, output_width, output_height);
  const RectToCanvas to_canvas(u);
  std::vector<PixelBox> boxes;
  auto add_rect_area = [&](Area area) {
    PixelBox box = intersect(pixels_of({to_canvas.x(area.x), to_canvas.y(area.y)}, output_width, output_height), video);
    if (!box.empty()) boxes.push_back(box);
  };
  auto add_source_area = [&](Area area) {
    if (source_to_rect(u, area))
      add_rect_area(area);
    else
      boxes.push_back(video);
  };
  if (features.cursor) {
    // The cell's hot spot lies within its first half; the trail reaches back by the cursor's motion.
    const float trail_x = features.cursor_trail ? u.cursor_motion_x : 0,
                trail_y = features.cursor_trail ? u.cursor_motion_y : 0;
    const float size_x = std::fabs(u.cursor_scale_x), size_y = std::fabs(u.cursor_scale_y);
    add_source_area(
        {{u.cursor_x + std::min(trail_x, 0.0f) - 0.5f * size_x, u.cursor_x + std::max(trail_x, 0.0f) + size_x},
         {u.cursor_y + std::min(trail_y, 0.0f) - 0.5f * size_y, u.cursor_y + std::max(trail_y, 0.0f) + size_y}});
  }
  if (features.click) {
    // The ring's largest radius (0.043) plus its soft edge (0.0045), in source heights.
    const float reach = 0.0435f + 0.0045f + 0.001f;
    const float reach_x = reach / std::max(std::fabs(u.source_aspect), 0.01f);
    add_source_area({{u.click_x - reach_x, u.click_x + reach_x}, {u.click_y - reach, u.click_y + reach}});
  }
  if (features.label) {
    const float h = 0.075f, w = 0.075f * (512.0f / 96.0f) / std::max(u.source_aspect, 0.01f);
    add_rect_area({{0.5f - w * 0.5f, 0.5f + w * 0.5f}, {0.88f - h * 0.5f, 0.88f + h * 0.5f}});
  }
  if (features.camera) {
    const float w = u.camera_scale;
    add_rect_area({ordered(u.camera_x, u.camera_x + w), ordered(u.camera_y, u.camera_y + w * u.source_aspect)});
  }
  return boxes;
}

PixelBox visible_box(const export_rules::RgbaImage& image) {
  if (image.width == 0 || image.height == 0 || image.pixels.size() < size_t{image.width} * image.height * 4) return {};
  const uint32_t width = image.width, height = image.height;
  uint32_t left = width, right = 0, top = height, bottom = 0;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = image.pixels.data() + size_t{y} * width * 4;
    for (uint32_t x = 0; x < width; ++x) {
      if (row[x * 4 + 3] == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x + 1);
      top = std::min(top, y);
      bottom = y + 1;
    }
  }
  if (right <= left || bottom <= top) return {};
  // The layer is sampled linearly: a texel reaches into its neighbours.
  const uint32_t x = left > 0 ? left - 1 : 0, y = top > 0 ? top - 1 : 0;
  return {x, y, std::min(right + 1, width) - x, std::min(bottom + 1, height) - y};
}

bool background_is_still(const Uniforms& u, const ShaderFeatures& features) {
  if (features.background == 2) return false;
  if (features.background == 1) return u.gradient_speed * std::clamp(u.gradient_animated, 0.0f, 1.0f) == 0;
  return true;
}

StillBackgroundKey still_background_key(const Uniforms& u) {
  return {{u.style_padding,
           u.corner_radius,
           u.background_r,
           u.background_g,
           u.background_b,
           u.shadow_opacity,
           u.source_aspect,
           u.output_aspect,
           u.background_mode,
           u.gradient_from_r,
           u.gradient_from_g,
           u.gradient_from_b,
           u.gradient_to_r,
           u.gradient_to_g,
           u.gradient_to_b,
           u.gradient_angle,
           u.gradient_animated * u.gradient_speed,
           u.dim_amount,
           u.image_fit,
           0}};
}

bool StillBackgroundKey::operator==(const StillBackgroundKey& other) const {
  return std::memcmp(values, other.values, sizeof values) == 0;
}

}  // namespace pv::export_compositor
