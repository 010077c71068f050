// The compositor's own bilinear scaling gives pixman's bytes: up, down, zoomed, past every edge, into odd
// rectangles and bands, from opaque and from translucent images.
#include <gtest/gtest.h>

#include <pixman.h>

#include <vector>

#include "export/compositor/bilinear_scale.h"

using namespace pv::export_compositor;
using namespace pv::export_compositor::cpu;

namespace {

std::vector<uint8_t> detailed(uint32_t width, uint32_t height, bool premultiplied) {
  std::vector<uint8_t> bgra(size_t{width} * height * 4);
  for (size_t i = 0; i < bgra.size(); i += 4) {
    const auto hash = static_cast<uint32_t>(i * 2654435761u);
    const uint8_t a = premultiplied ? static_cast<uint8_t>(hash >> 24) : static_cast<uint8_t>(hash >> 3);
    for (int c = 0; c < 3; ++c) {
      const auto v = static_cast<uint8_t>(hash >> (8 * c));
      bgra[i + c] = premultiplied ? static_cast<uint8_t>(v * a / 255) : v;
    }
    bgra[i + 3] = a;
  }
  return bgra;
}

// The layer as pixman draws it.
void pixman_draw(const Layer& layer, uint32_t top, uint32_t bottom) {
  const ImageView& s = layer.source.image;
  pixman_image_t* source = pixman_image_create_bits_no_clear(
      s.format == PixelFormat::bgrx ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8, static_cast<int>(s.width),
      static_cast<int>(s.height), reinterpret_cast<uint32_t*>(s.pixels), static_cast<int>(s.stride));
  const Map2& m = layer.source.to_texels;
  pixman_transform_t transform = {{{pixman_double_to_fixed(m.x.scale), 0, pixman_double_to_fixed(m.x.offset)},
                                   {0, pixman_double_to_fixed(m.y.scale), pixman_double_to_fixed(m.y.offset)},
                                   {0, 0, pixman_fixed_1}}};
  pixman_image_set_transform(source, &transform);
  pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  pixman_image_set_repeat(source, PIXMAN_REPEAT_PAD);
  const ImageView& t = layer.target;
  pixman_image_t* target =
      pixman_image_create_bits_no_clear(PIXMAN_a8r8g8b8, static_cast<int>(t.width), static_cast<int>(t.height),
                                        reinterpret_cast<uint32_t*>(t.pixels), static_cast<int>(t.stride));
  const auto x = static_cast<int32_t>(layer.rect.x), y = static_cast<int32_t>(top);
  pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, x, y, 0, 0, x - t.origin_x, y - t.origin_y,
                           static_cast<int32_t>(layer.rect.width), static_cast<int32_t>(bottom - top));
  pixman_image_unref(target);
  pixman_image_unref(source);
}

}  // namespace

TEST(BilinearScale, GivesPixmansBytes) {
  struct Case {
    const char* name;
    uint32_t source_width, source_height;
    bool translucent;
    Map2 to_texels;
    PixelBox rect;
    uint32_t top, bottom;  // the band drawn
  } cases[] = {
      {"the blurred background, four times up", 480, 270, false, {{0.25, 0}, {0.25, 0}}, {0, 0, 1920, 100}, 0, 100},
      {"the video, down into the padded rectangle",
       1920,
       1080,
       false,
       {{1920.0 / 1632, -144 * 1920.0 / 1632}, {1080.0 / 918, -81 * 1080.0 / 918}},
       {144, 99, 1632, 40},
       99,
       139},
      {"zoomed, off the middle", 640, 360, false, {{0.37, 120.3}, {0.41, 60.7}}, {13, 7, 601, 300}, 40, 77},
      {"past every edge", 64, 48, false, {{0.13, -9.6}, {0.11, -7.2}}, {0, 0, 300, 200}, 0, 200},
      {"past the far edges", 64, 48, false, {{0.31, 40.2}, {0.29, 30.1}}, {3, 5, 200, 190}, 5, 195},
      {"one to one, half a texel over", 100, 60, false, {{1, 0.5}, {1, -0.5}}, {0, 0, 100, 60}, 0, 60},
      {"translucent, down", 333, 211, true, {{1.7, 3.3}, {1.9, 1.1}}, {2, 3, 150, 100}, 10, 90},
      {"one texel wide rows", 2, 1, false, {{0.01, 0}, {0.01, 0}}, {0, 0, 37, 9}, 0, 9},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> pixels = detailed(c.source_width, c.source_height, c.translucent);
    const ImageView image{pixels.data(), c.source_width, c.source_height, size_t{c.source_width} * 4,
                          c.translucent ? PixelFormat::bgra_premultiplied : PixelFormat::bgrx};
    // Targets placed on the canvas at the rectangle's corner, rows a little wider than it, filled alike.
    const uint32_t tw = c.rect.width + 3, th = c.rect.height;
    std::vector<uint8_t> ours(size_t{tw} * th * 4, 0x5a), theirs = ours;
    Layer layer;
    layer.op = Operator::source;
    layer.source = scaled_source(image, c.to_texels);
    layer.rect = c.rect;
    layer.target = {ours.data(),
                    tw,
                    th,
                    size_t{tw} * 4,
                    PixelFormat::bgra_premultiplied,
                    static_cast<int32_t>(c.rect.x),
                    static_cast<int32_t>(c.rect.y)};
    ASSERT_TRUE(scale_bilinear(layer, c.top, c.bottom)) << c.name;
    layer.target.pixels = theirs.data();
    pixman_draw(layer, c.top, c.bottom);
    size_t differing = 0;
    for (size_t i = 0; i < ours.size(); ++i) differing += ours[i] != theirs[i];
    EXPECT_EQ(differing, 0u) << c.name;
  }
}

TEST(BilinearScale, LeavesOtherLayersToPixman) {
  std::vector<uint8_t> pixels(16 * 16 * 4, 9), target(16 * 16 * 4, 0);
  const ImageView image{pixels.data(), 16, 16, 64, PixelFormat::bgrx};
  Layer scaled;
  scaled.op = Operator::source;
  scaled.source = scaled_source(image, {{0.5, 0}, {0.5, 0}});
  scaled.rect = {0, 0, 16, 16};
  scaled.target = {target.data(), 16, 16, 64, PixelFormat::bgra_premultiplied};
  Layer over = scaled, masked = scaled, mirrored = scaled, plain = scaled, wallpaper = scaled;
  over.op = Operator::over;
  masked.masked = true;
  mirrored.source.to_texels.x = {-0.5, 16};
  plain.source = image_source(image);
  wallpaper.source.image.format = PixelFormat::rgbx;
  for (const Layer* l : {&over, &masked, &mirrored, &plain, &wallpaper}) EXPECT_FALSE(scale_bilinear(*l, 0, 16));
  EXPECT_TRUE(std::all_of(target.begin(), target.end(), [](uint8_t b) { return b == 0; }));
}

// A shadow darkening the scaled image as it is copied gives the bytes of pixman's copy with black drawn over it
// through the shadow: coverage none, full and everything between, over rectangles the shadow's box holds.
TEST(BilinearScale, DarkenedCopiesGivePixmansCopyWithTheShadowOverIt) {
  std::vector<uint8_t> pixels = detailed(120, 68, false);
  const ImageView image{pixels.data(), 120, 68, 480, PixelFormat::bgrx};
  const PixelBox shadow_box{5, 3, 470, 260};
  const size_t stride = 472;  // rows 4-byte aligned, as pixman wants
  std::vector<uint8_t> coverage(stride * shadow_box.height);
  for (size_t i = 0; i < coverage.size(); ++i)
    coverage[i] = i % 7 == 0 ? 0 : i % 11 == 0 ? 255 : static_cast<uint8_t>((i * 2246822519u) >> 24);
  const ImageView mask{coverage.data(),
                       shadow_box.width,
                       shadow_box.height,
                       stride,
                       PixelFormat::alpha,
                       static_cast<int32_t>(shadow_box.x),
                       static_cast<int32_t>(shadow_box.y)};
  for (const PixelBox& rect : {PixelBox{5, 3, 470, 260}, PixelBox{9, 40, 3, 50}, PixelBox{100, 200, 375, 63}}) {
    std::vector<uint8_t> ours(480 * 270 * 4, 0x33), theirs = ours;
    Layer layer;
    layer.op = Operator::darkened_source;
    layer.source = scaled_source(image, {{0.25, 0}, {0.25, 0}});
    layer.masked = true;
    layer.mask = image_source(mask);
    layer.rect = rect;
    layer.target = {ours.data(), 480, 270, 480 * 4, PixelFormat::bgra_premultiplied};
    ASSERT_TRUE(scale_bilinear(layer, rect.y, rect.y + rect.height));
    Layer copy = layer, shade = layer;
    copy.op = Operator::source, copy.masked = false, copy.target.pixels = theirs.data();
    pixman_draw(copy, rect.y, rect.y + rect.height);
    shade.op = Operator::over, shade.source = solid_source({0, 0, 0, 1}), shade.target.pixels = theirs.data();
    // The reference's second step goes through the compositor's pixman path (no scaled source there).
    draw_layers({shade}, rect.y, rect.y + rect.height);
    size_t differing = 0;
    for (size_t i = 0; i < ours.size(); ++i) differing += ours[i] != theirs[i];
    EXPECT_EQ(differing, 0u) << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
  }
}
