// A scalar model of the compositor's fragment math, written apart from the GLSL, drawn for whole frames and
// compared with what the GPU drew: every pixel within 2 of the model, except within 2 pixels of a hard edge
// (where a half-texel of sampling position turns into a large colour step).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "export/compositor/frame_surfaces.h"
#include "export/compositor/gpu_renderer.h"
#include "export/rules/cursor_atlas.h"
#include "export/overlays/shortcut_texture.h"

using namespace pv;
using namespace pv::export_compositor;

namespace {

struct V3 {
  double r = 0, g = 0, b = 0;
};
V3 mix(V3 a, V3 b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
double smoothstep(double e0, double e1, double x) {
  double t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

struct Texel {
  double r, g, b, a;
};

// Linear filtering with clamped edges, as the GPU samples a texture of one mip level.
Texel sample(const RgbaImage& t, double u, double v) {
  double x = u * t.width - 0.5, y = v * t.height - 0.5;
  double fx = std::floor(x), fy = std::floor(y);
  double ax = x - fx, ay = y - fy;
  auto texel = [&](double tx, double ty, int c) {
    int ix = std::clamp(static_cast<int>(tx), 0, static_cast<int>(t.width) - 1);
    int iy = std::clamp(static_cast<int>(ty), 0, static_cast<int>(t.height) - 1);
    return t.pixels[(size_t(iy) * t.width + ix) * 4 + c] / 255.0;
  };
  double out[4];
  for (int c = 0; c < 4; ++c) {
    double top = texel(fx, fy, c) * (1 - ax) + texel(fx + 1, fy, c) * ax;
    double bottom = texel(fx, fy + 1, c) * (1 - ax) + texel(fx + 1, fy + 1, c) * ax;
    out[c] = top * (1 - ay) + bottom * ay;
  }
  return {out[0], out[1], out[2], out[3]};
}

struct Textures {
  const RgbaImage* video;
  const RgbaImage* cursor;
  const RgbaImage* background;
  const RgbaImage* camera;
  const RgbaImage* shortcut;
};

V3 rgb(Texel t) { return {t.r, t.g, t.b}; }

V3 fragment(const Uniforms& u, const Textures& tx, double x, double y) {
  double a = std::max<double>(u.source_aspect, 0.01), o = std::max<double>(u.output_aspect, 0.01);
  V3 solid{u.background_r, u.background_g, u.background_b};
  V3 bg;
  if (u.background_mode < 0.5) {
    bg = solid;
  } else if (u.background_mode > 2.5) {
    double b = double(tx.background->width) / std::max<double>(tx.background->height, 1);
    double sx, sy;
    bool contain = u.image_fit >= 0.5;
    bool wide = o > b;
    if (!contain) {
      sx = wide ? x : (x - 0.5) * o / b + 0.5;
      sy = wide ? (y - 0.5) * b / o + 0.5 : y;
    } else {
      sx = wide ? (x - 0.5) * o / b + 0.5 : x;
      sy = wide ? y : (y - 0.5) * b / o + 0.5;
    }
    if (contain && (sx < 0 || sx > 1 || sy < 0 || sy > 1))
      bg = solid;
    else
      bg = mix(rgb(sample(*tx.background, clamp01(sx), clamp01(sy))), {}, clamp01(u.dim_amount));
  } else if (u.background_mode > 1.5) {
    ADD_FAILURE() << "the model draws no blurred background";
  } else {
    double angle = u.gradient_angle + u.time_seconds * u.gradient_speed * 45 * clamp01(u.gradient_animated);
    double r = angle * 0.017453292519943295;
    double f = clamp01((x - 0.5) * std::cos(r) + (y - 0.5) * std::sin(r) + 0.5);
    bg = mix({u.gradient_from_r, u.gradient_from_g, u.gradient_from_b},
             {u.gradient_to_r, u.gradient_to_g, u.gradient_to_b}, f);
  }
  double p = std::clamp<double>(u.style_padding, 0, 0.35);
  double lx = (x - p) / (1 - 2 * p), ly = (y - p) / (1 - 2 * p);
  double fx = lx, fy = ly;
  if (o > a)
    fx = (lx - 0.5) / (a / o) + 0.5;
  else
    fy = (ly - 0.5) / (o / a) + 0.5;
  double cr = std::clamp<double>(u.corner_radius, 0, 0.5);
  double qx = std::abs(fx - 0.5) - (0.5 - cr), qy = std::abs(fy - 0.5) - (0.5 - cr);
  double dist = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - cr;
  if (dist > 0) {
    double t = clamp01(1 - dist / 0.14);
    return mix(bg, {}, u.shadow_opacity * t * t * (3 - 2 * t));
  }
  if (fx < 0 || fx > 1 || fy < 0 || fy > 1) return bg;
  double zx = (fx - 0.5) / u.scale + u.offset_x, zy = (fy - 0.5) / u.scale + u.offset_y;
  double sx = u.crop_x + zx * u.crop_width, sy = u.crop_y + zy * u.crop_height;
  if (sx < 0 || sx > 1 || sy < 0 || sy > 1) return bg;
  V3 v = rgb(sample(*tx.video, sx, sy));
  if (std::abs(u.motion_ratio - 1) + std::abs(u.motion_x) + std::abs(u.motion_y) > 0.000001) {
    double px = u.crop_x + (zx * u.motion_ratio + u.motion_x) * u.crop_width;
    double py = u.crop_y + (zy * u.motion_ratio + u.motion_y) * u.crop_height;
    V3 sum = v;
    for (int i = 1; i <= 8; ++i) {
      V3 s = rgb(sample(*tx.video, clamp01(sx + (px - sx) * i / 8.0), clamp01(sy + (py - sy) * i / 8.0)));
      sum = {sum.r + s.r, sum.g + s.g, sum.b + s.b};
    }
    v = {sum.r / 9, sum.g / 9, sum.b / 9};
  }
  if (u.camera_enabled > 0.5) {
    double w = u.camera_scale, bw = w, bh = w * u.source_aspect;
    if (fx >= u.camera_x && fy >= u.camera_y && fx <= u.camera_x + bw && fy <= u.camera_y + bh) {
      double cx = (fx - u.camera_x) / bw, cy = (fy - u.camera_y) / bh;
      double r = std::clamp<double>(u.camera_radius, 0, 0.5);
      double q1 = std::abs(cx - 0.5) - 0.5 + r, q2 = std::abs(cy - 0.5) - 0.5 + r;
      double d = std::hypot(std::max(q1, 0.0), std::max(q2, 0.0)) + std::min(std::max(q1, q2), 0.0) - r;
      if (d <= 0) {
        double scx = std::min(1.0, 1.0 / u.camera_aspect), scy = std::min(1.0, double(u.camera_aspect));
        v = rgb(sample(*tx.camera, 1 - ((cx - 0.5) * scx + 0.5), (cy - 0.5) * scy + 0.5));
      }
    }
  }
  if (u.click_progress >= 0) {
    double k = clamp01(u.click_progress);
    double d = std::hypot((sx - u.click_x) * u.source_aspect, sy - u.click_y);
    double ring = 1 - smoothstep(0.0015, 0.0045, std::abs(d - (0.008 + k * 0.035)));
    V3 colour = u.click_style < 0.5 ? V3{1, 1, 1} : V3{0.655, 0.545, 0.98};
    v = mix(v, colour, ring * (1 - k) * 0.82);
  }
  if (u.cursor_scale_x > 0) {
    double cell = std::clamp(std::nearbyint(u.cursor_style), 0.0f, 2.0f);
    double hx = cell == 0 ? 0.05 : cell == 1 ? 0.28 : 0.5, hy = cell == 0 ? 0.04 : cell == 1 ? 0.08 : 0.5;
    int n = std::abs(u.cursor_motion_x) + std::abs(u.cursor_motion_y) > 0.000001 ? 9 : 1;
    double aw = tx.cursor->width, ah = tx.cursor->height, cw = aw / 3;
    double ar = 0, ag = 0, ab = 0, aa = 0;
    for (int s = 0; s < n; ++s) {
      double cux = (sx - u.cursor_x - u.cursor_motion_x * s / 8.0 + hx * u.cursor_scale_x) / u.cursor_scale_x;
      double cuy = (sy - u.cursor_y - u.cursor_motion_y * s / 8.0 + hy * u.cursor_scale_y) / u.cursor_scale_y;
      if (cux < 0 || cux > 1 || cuy < 0 || cuy > 1) continue;
      Texel t = sample(*tx.cursor, (cell * cw + cux * (cw - 1) + 0.5) / aw, (cuy * (ah - 1) + 0.5) / ah);
      double al = t.a * clamp01(u.cursor_opacity);
      ar += t.r * al / n, ag += t.g * al / n, ab += t.b * al / n, aa += al / n;
    }
    v = {v.r * (1 - aa) + ar, v.g * (1 - aa) + ag, v.b * (1 - aa) + ab};
  }
  if (u.shortcut_opacity > 0) {
    double h = 0.075, w = 0.075 * (512.0 / 96.0) / a;
    double bx = 0.5 - w / 2, by = 0.88 - h / 2;
    if (fx >= bx && fx <= bx + w && fy >= by && fy <= by + h) {
      Texel t = sample(*tx.shortcut, (fx - bx) / w, (fy - by) / h);
      v = mix(v, rgb(t), t.a * clamp01(u.shortcut_opacity));
    }
  }
  return v;
}

RgbaImage solid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b) {
  RgbaImage image{w, h, std::vector<uint8_t>(size_t{w} * h * 4)};
  for (size_t i = 0; i < image.pixels.size(); i += 4)
    image.pixels[i] = r, image.pixels[i + 1] = g, image.pixels[i + 2] = b, image.pixels[i + 3] = 255;
  return image;
}

// A source with detail everywhere: smooth ramps plus a bright square.
RgbaImage ramps(uint32_t w, uint32_t h) {
  RgbaImage image = solid(w, h, 0, 0, 0);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &image.pixels[(size_t{y} * w + x) * 4];
      p[0] = static_cast<uint8_t>(x * 255 / (w - 1));
      p[1] = static_cast<uint8_t>(y * 255 / (h - 1));
      p[2] = (x / 40 + y / 40) % 2 ? 200 : 60;
    }
  return image;
}

struct Scene {
  const char* name;
  uint32_t out_w, out_h;
  RgbaImage video;
  pv::export_rules::RenderStyle style;
  ZoomState zoom, zoom_prev;
  CursorDraw cursor;
  float cursor_prev_dx = 0;
  OverlayState overlay;
  uint64_t frame_index = 0;
  bool camera = false;
};

}  // namespace

TEST(FragmentModel, WholeFramesMatchTheGpu) {
  RgbaImage wallpaper = ramps(300, 200);
  RgbaImage camera_image = ramps(160, 90);
  const RgbaImage label = export_overlays::render_shortcut_texture("CTRL + S");
  std::vector<Scene> scenes;
  {
    Scene s{"rounded shadowed narrow video on a solid canvas", 640, 360, ramps(300, 300)};
    s.style.padding = 0.12f, s.style.corner_radius = 30, s.style.shadow = 0.8f;
    s.style.background_r = 0.2f, s.style.background_g = 0.6f, s.style.background_b = 0.9f;
    scenes.push_back(std::move(s));
  }
  {
    Scene s{"animated gradient, zoom with motion blur, click and cursor trail", 640, 360, ramps(640, 360)};
    s.style.padding = 0.08f, s.style.background_mode = 1, s.style.gradient_from_r = 1, s.style.gradient_to_b = 1;
    s.style.gradient_angle = 30, s.style.gradient_animated = 1, s.style.gradient_speed = 0.5f;
    s.style.motion_blur = true;
    s.frame_index = 45;
    s.zoom = {1.6f, 0.4f, 0.45f}, s.zoom_prev = {1.55f, 0.41f, 0.45f};
    s.cursor = {0.42f, 0.5f, true, 0.9f, 2.5f, 0};
    s.cursor_prev_dx = 0.03f;
    s.overlay.click_kind = ClickKind::right, s.overlay.click_x = 0.45f, s.overlay.click_y = 0.45f;
    s.overlay.click_progress = 0.4f;
    scenes.push_back(std::move(s));
  }
  {
    Scene s{"wallpaper contained, crop, camera bubble and label", 640, 360, ramps(480, 360)};
    s.style.padding = 0.1f, s.style.background_mode = 3, s.style.image_fit = 1, s.style.dim_amount = 0.3f;
    s.style.background_r = 0.5f;
    s.style.crop_x = 0.1f, s.style.crop_y = 0.2f, s.style.crop_width = 0.7f, s.style.crop_height = 0.6f;
    s.style.camera_enabled = true, s.style.camera_x = 0.7f, s.style.camera_y = 0.55f, s.style.camera_scale = 0.25f;
    s.style.camera_radius = 0.3f;
    s.camera = true;
    s.cursor = {0.3f, 0.3f, true, 1, 1.5f, 1};
    s.overlay.shortcut_label = "CTRL + S", s.overlay.shortcut_opacity = 0.8f;
    scenes.push_back(std::move(s));
  }
  for (auto& s : scenes) {
    GpuRendererConfig config;
    config.output_width = s.out_w;
    config.output_height = s.out_h;
    config.cursor_atlas = pv::export_rules::cursor_atlas();
    if (s.style.background_mode == 3) config.background_image = wallpaper;
    auto renderer = GpuRenderer::create(std::move(config));
    ASSERT_TRUE(renderer) << renderer.error().to_string();
    GpuRenderer& r = **renderer;
    r.set_video_size(s.video.width, s.video.height);
    r.set_frame_counter(s.frame_index);
    auto input = DxInputSurface::create(r, s.video.width, s.video.height);
    auto camera = DxInputSurface::create(r, camera_image.width, camera_image.height);
    auto output = DxOutputSurface::create(r, s.out_w, s.out_h);
    ASSERT_TRUE(input && camera && output);
    auto to_bgra = [](const RgbaImage& image) {
      std::vector<uint8_t> out = image.pixels;
      for (size_t i = 0; i < out.size(); i += 4) std::swap(out[i], out[i + 2]);
      return out;
    };
    ASSERT_TRUE(input->update(to_bgra(s.video), size_t{s.video.width} * 4));
    ASSERT_TRUE(camera->update(to_bgra(camera_image), size_t{camera_image.width} * 4));
    r.zoom_motion_blur(s.zoom, s.zoom_prev, s.style.motion_blur);
    r.cursor_motion_blur(s.cursor.x, s.cursor.y, s.cursor.x + s.cursor_prev_dx, s.cursor.y, 60,
                         s.style.motion_blur ? 1 : 0);
    ASSERT_TRUE(r.render_composited_frame(input->texture(), output->target(), s.zoom, s.cursor, s.overlay, std::nullopt,
                                          s.style, s.camera ? &camera->texture() : nullptr, 160.0f / 90.0f));
    auto frame = output->read_back();
    ASSERT_TRUE(frame);

    const Uniforms& u = r.last_uniforms();
    Textures tx{&s.video, &pv::export_rules::cursor_atlas(), &wallpaper, &camera_image, &label};
    std::vector<V3> model(size_t{s.out_w} * s.out_h);
    for (uint32_t y = 0; y < s.out_h; ++y)
      for (uint32_t x = 0; x < s.out_w; ++x)
        model[size_t{y} * s.out_w + x] = fragment(u, tx, (x + 0.5) / s.out_w, (y + 0.5) / s.out_h);
    auto near_hard_edge = [&](uint32_t x, uint32_t y) {
      const V3& c = model[size_t{y} * s.out_w + x];
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          int nx = std::clamp<int>(x + dx, 0, s.out_w - 1), ny = std::clamp<int>(y + dy, 0, s.out_h - 1);
          const V3& n = model[size_t(ny) * s.out_w + nx];
          double step = std::max({std::abs(n.r - c.r), std::abs(n.g - c.g), std::abs(n.b - c.b)}) * 255;
          if (step > 24.0 * std::max(std::abs(dx), std::abs(dy))) return true;
        }
      return false;
    };
    int compared = 0, off = 0;
    std::string first;
    for (uint32_t y = 0; y < s.out_h; ++y)
      for (uint32_t x = 0; x < s.out_w; ++x) {
        if (near_hard_edge(x, y)) continue;
        ++compared;
        const uint8_t* g = (*frame)->pixels(0).data() + y * (*frame)->row_pitch() + x * 4;
        const V3& m = model[size_t{y} * s.out_w + x];
        double d = std::max({std::abs(g[2] - m.r * 255), std::abs(g[1] - m.g * 255), std::abs(g[0] - m.b * 255)});
        if (d > 2) {
          if (!off++)
            first = std::to_string(x) + "," + std::to_string(y) + ": gpu " + std::to_string(g[2]) + " " +
                    std::to_string(g[1]) + " " + std::to_string(g[0]) + " model " + std::to_string(m.r * 255) + " " +
                    std::to_string(m.g * 255) + " " + std::to_string(m.b * 255);
        }
      }
    EXPECT_EQ(off, 0) << s.name << " (first at " << first << ")";
    EXPECT_GT(compared, static_cast<int>(s.out_w * s.out_h * 3 / 4)) << s.name;
  }
}
