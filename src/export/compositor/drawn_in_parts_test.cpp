// A frame drawn in parts (the video rectangle, then each small layer's box, over a background kept from the
// frame before) against the same frame drawn in one full pass, over runs of frames in which layers come, move
// and go: every pixel within 1 of 255 of the single pass. Plus the box arithmetic the parts rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "export/compositor/draw_boxes.h"
#include "export/compositor/frame_surfaces.h"
#include "export/compositor/gpu_renderer.h"
#include "export/rules/cursor_atlas.h"
#include "export/overlays/subtitle_font.h"

using namespace pv::export_compositor;

namespace {

constexpr uint32_t width = 480, height = 270;

// A source with fine detail everywhere: diagonal colour ramps and one-pixel stripes.
std::vector<uint8_t> source_pixels(int frame) {
  std::vector<uint8_t> bgra(size_t{width} * height * 4);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &bgra[(size_t{y} * width + x) * 4];
      p[0] = static_cast<uint8_t>((x * 3 + static_cast<uint32_t>(frame) * 5) & 0xFF);
      p[1] = static_cast<uint8_t>(((x + y) % 2) * 200 + 20);
      p[2] = static_cast<uint8_t>((y * 5) & 0xFF);
      p[3] = 255;
    }
  return bgra;
}

struct Drawer {
  std::unique_ptr<GpuRenderer> renderer;
  std::optional<DxInputSurface> input, camera;
  std::optional<DxOutputSurface> output;
};

Drawer make_drawer(bool single_pass, const RgbaImage& wallpaper) {
  GpuRendererConfig config;
  config.output_width = width;
  config.output_height = height;
  config.cursor_atlas = pv::export_rules::cursor_atlas();
  config.background_image = wallpaper;
  auto created = GpuRenderer::create(std::move(config));
  EXPECT_TRUE(created) << created.error().to_string();
  Drawer d;
  d.renderer = std::move(*created);
  d.renderer->set_video_size(width, height);
  d.renderer->set_single_pass(single_pass);
  d.input.emplace(std::move(DxInputSurface::create(*d.renderer, width, height).value()));
  d.camera.emplace(std::move(DxInputSurface::create(*d.renderer, 64, 48).value()));
  d.output.emplace(std::move(DxOutputSurface::create(*d.renderer, width, height).value()));
  std::vector<uint8_t> green(64 * 48 * 4, 0);
  for (size_t i = 0; i < green.size(); i += 4) green[i + 1] = 230, green[i + 2] = 40, green[i + 3] = 255;
  EXPECT_TRUE(d.camera->update(green, 64 * 4));
  return d;
}

struct Frame {
  CursorDraw cursor;
  float cursor_trail = 0;  // the previous cursor lies this far to the left
  OverlayState overlay;
  ZoomState zoom{1, 0.5f, 0.5f};
  bool camera = false, subtitle = false, new_source = true;
};

pv::os::gpu::TexturePtr draw(Drawer& d, const Frame& f, const pv::export_rules::RenderStyle& style, int index) {
  EXPECT_TRUE(d.renderer->device().make_current());
  if (f.new_source)
    EXPECT_TRUE(d.input->update(source_pixels(index), size_t{width} * 4));
  else
    d.renderer->source_unchanged();
  d.renderer->zoom_motion_blur(f.zoom, f.zoom, false);
  d.renderer->cursor_motion_blur(f.cursor.x, f.cursor.y, f.cursor.x - f.cursor_trail, f.cursor.y, 60,
                                 f.cursor_trail > 0 ? 1.0f : 0.0f);
  std::optional<SubtitleFrame> subtitle;
  if (f.subtitle) subtitle = SubtitleFrame{"Drawn in parts", {}};
  pv::Status drawn =
      d.renderer->render_composited_frame(d.input->texture(), d.output->target(), f.zoom, f.cursor, f.overlay, subtitle,
                                          style, f.camera ? &d.camera->texture() : nullptr, 64.0f / 48.0f);
  EXPECT_TRUE(drawn) << drawn.error().to_string();
  auto frame = d.output->read_back();
  EXPECT_TRUE(frame) << frame.error().to_string();
  return *frame;
}

int largest_difference(const pv::os::gpu::Texture2D& a, const pv::os::gpu::Texture2D& b, uint32_t& at_x,
                       uint32_t& at_y) {
  int worst = 0;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* p = a.pixels(0).data() + y * a.row_pitch();
    const uint8_t* q = b.pixels(0).data() + y * b.row_pitch();
    for (uint32_t x = 0; x < width * 4; ++x) {
      const int d = std::abs(int{p[x]} - int{q[x]});
      if (d > worst) worst = d, at_x = x / 4, at_y = y;
    }
  }
  return worst;
}

pv::export_rules::RenderStyle base_style(float mode) {
  pv::export_rules::RenderStyle s;
  s.padding = 0.08f;
  s.corner_radius = 12;
  s.shadow = 0.6f;
  s.background_r = 0.2f, s.background_g = 0.3f, s.background_b = 0.7f;
  s.background_mode = mode;
  s.gradient_from_r = 1, s.gradient_to_b = 1;
  s.blur_amount = 0.5f;
  s.camera_x = 0.7f, s.camera_y = 0.6f, s.camera_scale = 0.2f, s.camera_radius = 0.3f;
  return s;
}

}  // namespace

TEST(DrawnInParts, EveryFrameMatchesTheSinglePass) {
  RgbaImage wallpaper{32, 16, std::vector<uint8_t>(32 * 16 * 4)};
  for (size_t i = 0; i < wallpaper.pixels.size(); i += 4)
    wallpaper.pixels[i] = static_cast<uint8_t>(i % 251), wallpaper.pixels[i + 1] = 90, wallpaper.pixels[i + 3] = 255;
  const bool has_font = static_cast<bool>(pv::export_overlays::load_subtitle_font(false));

  // A run of frames: the cursor moves (with a trail, across the rectangle's edge), a click ring grows, a label
  // and the camera come and go, a subtitle shows and goes, the zoom changes, a source frame repeats, and last
  // a zoom that shows past the source's edge (background inside the rectangle) on a repeated source frame.
  std::vector<Frame> frames(13);
  for (size_t i = 0; i < frames.size(); ++i) {
    Frame& f = frames[i];
    f.cursor = CursorDraw{0.1f + 0.09f * static_cast<float>(i), 0.3f + 0.06f * static_cast<float>(i % 5), true, 1, 1.5f,
                          static_cast<uint8_t>(i % 3)};
    f.cursor_trail = i % 3 == 1 ? 0.05f : 0;
    if (i >= 2 && i <= 6) {
      f.overlay.click_kind = i % 2 ? pv::export_rules::ClickKind::right : pv::export_rules::ClickKind::left;
      f.overlay.click_x = 0.96f, f.overlay.click_y = 0.5f;
      f.overlay.click_progress = 0.2f * static_cast<float>(i - 2);
    } else {
      f.overlay.click_progress = -1;
    }
    if (i >= 3 && i <= 7) f.overlay.shortcut_label = "Ctrl+S", f.overlay.shortcut_opacity = 0.8f;
    f.camera = i >= 5;
    f.subtitle = has_font && i >= 4 && i <= 8;
    f.zoom = i >= 9 ? ZoomState{1.6f, 0.4f, 0.55f} : ZoomState{1, 0.5f, 0.5f};
    f.new_source = i != 6 && i != 7 && i != 12;
  }
  frames.back().zoom = ZoomState{1.6f, 0.2f, 0.5f};
  frames.back().cursor.x = 1.02f;  // partly beyond the video

  const struct {
    const char* name;
    float mode;
  } looks[] = {{"solid", 0}, {"still gradient", 1}, {"image", 3}, {"blurred recording", 2}};
  for (const auto& look : looks) {
    SCOPED_TRACE(look.name);
    pv::export_rules::RenderStyle style = base_style(look.mode);
    Drawer parts = make_drawer(false, wallpaper), single = make_drawer(true, wallpaper);
    for (size_t i = 0; i < frames.size(); ++i) {
      style.camera_enabled = frames[i].camera;
      auto a = draw(parts, frames[i], style, static_cast<int>(i));
      auto b = draw(single, frames[i], style, static_cast<int>(i));
      uint32_t x = 0, y = 0;
      EXPECT_LE(largest_difference(*a, *b, x, y), 1) << "frame " << i << " at " << x << "," << y;
    }
  }
}

TEST(DrawnInParts, BoxesHoldTheirLayers) {
  FrameInputs in;
  in.output_width = 1920, in.output_height = 1080, in.video_width = 1920, in.video_height = 1080;
  in.style.padding = 0.075f;
  in.cursor = CursorDraw{0.5f, 0.5f, true, 1, 1.5f, 0};
  in.overlay.click_kind = pv::export_rules::ClickKind::left;
  in.overlay.click_x = 0.02f, in.overlay.click_y = 0.5f, in.overlay.click_progress = 0.5f;
  const Uniforms u = build_uniforms(in);
  // The 1632x918 rectangle at (144, 81), with two or three pixels more on each side.
  const PixelBox video = video_box(u, 1920, 1080);
  EXPECT_EQ(video, (PixelBox{141, 78, 1638, 924}));
  const auto boxes = overlay_boxes(u, shader_features(u), 1920, 1080);
  ASSERT_EQ(boxes.size(), 2u);
  // The cursor's 44-pixel cell from half its size left and up of the hot spot to its full size right and down.
  const PixelBox cursor = boxes[0];
  EXPECT_LE(cursor.x, 960u - 22u);
  EXPECT_GE(cursor.x + cursor.width, 960u + 44u);
  EXPECT_LE(cursor.y, 540u - 22u);
  EXPECT_GE(cursor.y + cursor.height, 540u + 44u);
  EXPECT_LT(cursor.width, 100u);
  // The ring at the rectangle's left edge is cut at the video box.
  EXPECT_EQ(boxes[1].x, video.x);
  EXPECT_LT(boxes[1].width, 120u);

  EXPECT_EQ(unite(PixelBox{}, PixelBox{1, 2, 3, 4}), (PixelBox{1, 2, 3, 4}));
  EXPECT_EQ(unite(PixelBox{0, 0, 2, 2}, PixelBox{5, 1, 1, 4}), (PixelBox{0, 0, 6, 5}));
  EXPECT_TRUE(intersect(PixelBox{0, 0, 2, 2}, PixelBox{2, 0, 2, 2}).empty());

  pv::export_rules::RgbaImage layer = pv::export_rules::RgbaImage::transparent(10, 8);
  EXPECT_TRUE(visible_box(layer).empty());
  layer.pixels[(3 * 10 + 4) * 4 + 3] = 9;
  EXPECT_EQ(visible_box(layer), (PixelBox{3, 2, 3, 3}));
}

// The interior build's box sits inside the video box away from its corners, and with the strips around it tiles
// the area exactly; it is empty where the zoom shows past the source's edge.
TEST(DrawnInParts, InteriorAndStripsTileTheVideoBox) {
  const struct {
    const char* name;
    ZoomState zoom;
    bool interior;
  } cases[] = {
      {"unzoomed", {1, 0.5f, 0.5f}, true},
      {"zoomed in off centre", {1.6f, 0.4f, 0.55f}, true},
      {"zoomed out past the source", {0.5f, 0.5f, 0.5f}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrameInputs in;
    in.output_width = 1920, in.output_height = 1080, in.video_width = 1920, in.video_height = 1080;
    in.style.padding = 0.075f;
    in.style.corner_radius = 18;
    in.zoom = c.zoom;
    const Uniforms u = build_uniforms(in);
    const PixelBox video = video_box(u, 1920, 1080);
    const PixelBox inner = interior_box(u, 1920, 1080);
    ASSERT_EQ(!inner.empty(), c.interior);
    if (inner.empty()) continue;
    EXPECT_EQ(intersect(inner, video), inner);
    EXPECT_GE(inner.x, video.x + 8);
    EXPECT_GE(inner.y, video.y + 8);
    EXPECT_LE(inner.x + inner.width + 8, video.x + video.width);
    EXPECT_LE(inner.y + inner.height + 8, video.y + video.height);
    std::vector<PixelBox> parts = around(video, inner);
    EXPECT_LE(parts.size(), 4u);
    parts.push_back(inner);
    uint64_t covered = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
      EXPECT_EQ(intersect(parts[i], video), parts[i]);
      covered += uint64_t{parts[i].width} * parts[i].height;
      for (size_t j = i + 1; j < parts.size(); ++j) EXPECT_TRUE(intersect(parts[i], parts[j]).empty());
    }
    EXPECT_EQ(covered, uint64_t{video.width} * video.height);
  }
  EXPECT_EQ(around(PixelBox{0, 0, 4, 4}, PixelBox{}), (std::vector<PixelBox>{{0, 0, 4, 4}}));
  EXPECT_TRUE(around(PixelBox{}, PixelBox{}).empty());
}

// No pixel outside the interior reads a blurred texel the blur leaves undrawn: every such pixel's linear
// footprint (the shader's fill of the canvas by the source's aspect, then its two texels on each axis) lies
// outside the box, whatever the source's aspect; and the box holds most of what lies under the interior.
TEST(DrawnInParts, NoPixelOutsideTheInteriorReadsAnUndrawnBlurTexel) {
  const struct {
    const char* name;
    uint32_t video_width, video_height, texture_width, texture_height;
  } cases[] = {
      {"same aspect, half resolution", 1920, 1080, 960, 540},
      {"same aspect, full resolution", 1920, 1080, 1920, 1080},
      {"a 4:3 source, half resolution", 1440, 1080, 720, 540},
      {"a tall source, half resolution", 1080, 1920, 540, 960},
  };
  constexpr uint32_t out_w = 1920, out_h = 1080;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrameInputs in;
    in.output_width = out_w, in.output_height = out_h, in.video_width = c.video_width, in.video_height = c.video_height;
    in.style.padding = 0.075f;
    in.style.corner_radius = 18;
    const Uniforms u = build_uniforms(in);
    const PixelBox inner = interior_box(u, out_w, out_h);
    ASSERT_FALSE(inner.empty());
    const PixelBox unread = unread_background_texels(u, inner, out_w, out_h, c.texture_width, c.texture_height);
    ASSERT_FALSE(unread.empty());
    const double a = std::max(u.source_aspect, 0.01f), o = std::max(u.output_aspect, 0.01f);
    auto fill = [&](double uv, bool x_axis) {
      const double f = (o > a) == x_axis ? uv : (uv - 0.5) * (x_axis ? o / a : a / o) + 0.5;
      return std::clamp(f, 0.0, 1.0);
    };
    // The texels [first, first + 1] a pixel's sample reads on one axis, clamped to the texture.
    auto footprint = [&](uint32_t pixel, uint32_t pixels, uint32_t texels, bool x_axis, int64_t& low, int64_t& high) {
      const double t = fill((pixel + 0.5) / pixels, x_axis) * texels - 0.5;
      low = std::clamp<int64_t>(static_cast<int64_t>(std::floor(t)), 0, texels - 1);
      high = std::clamp<int64_t>(static_cast<int64_t>(std::floor(t)) + 1, 0, texels - 1);
    };
    auto inside = [](int64_t v, uint32_t start, uint32_t length) { return v >= start && v < int64_t{start} + length; };
    int64_t bad = 0;
    for (uint32_t y = 0; y < out_h; ++y)
      for (uint32_t x = 0; x < out_w; ++x) {
        if (x >= inner.x && x < inner.x + inner.width && y >= inner.y && y < inner.y + inner.height) continue;
        int64_t x0, x1, y0, y1;
        footprint(x, out_w, c.texture_width, true, x0, x1);
        footprint(y, out_h, c.texture_height, false, y0, y1);
        const bool x_in = inside(x0, unread.x, unread.width) || inside(x1, unread.x, unread.width);
        const bool y_in = inside(y0, unread.y, unread.height) || inside(y1, unread.y, unread.height);
        if (x_in && y_in) ++bad;
      }
    EXPECT_EQ(bad, 0);
    // The texels under the interior: the box leaves at most four columns and rows of them on each side to
    // the passes (a sample's second texel and the margin).
    auto under = [&](uint32_t from, uint32_t length, uint32_t pixels, uint32_t texels, bool x_axis) {
      const double n = pixels;
      return (fill((from + length) / n, x_axis) - fill(from / n, x_axis)) * texels;
    };
    const double under_w = under(inner.x, inner.width, out_w, c.texture_width, true);
    const double under_h = under(inner.y, inner.height, out_h, c.texture_height, false);
    EXPECT_GE(unread.width, under_w - 9) << under_w;
    EXPECT_GE(unread.height, under_h - 9) << under_h;
  }
  EXPECT_TRUE(unread_background_texels(Uniforms{}, PixelBox{}, out_w, out_h, 960, 540).empty());
  EXPECT_EQ(shrink(PixelBox{10, 10, 20, 8}, 3, 2), (PixelBox{13, 12, 14, 4}));
  EXPECT_TRUE(shrink(PixelBox{10, 10, 20, 8}, 10, 0).empty());
}
