#include "export/rules/cursor_atlas.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "export/rules/cursor_shapes.h"
#include "os/process/process.h"

namespace pv::export_rules {
namespace {

std::array<uint8_t, 4> pixel(const RgbaImage& image, uint32_t x, uint32_t y) {
  const uint8_t* p = image.at(x, y);
  return {p[0], p[1], p[2], p[3]};
}

bool outside_is_untouched(const RgbaImage& canvas, uint32_t cell_x, uint32_t cell) {
  for (uint32_t y = 0; y < canvas.height; ++y) {
    for (uint32_t x = 0; x < canvas.width; ++x) {
      if (x >= cell_x && x < cell_x + cell) continue;
      if (pixel(canvas, x, y) != std::array<uint8_t, 4>{0, 0, 0, 0}) return false;
    }
  }
  return true;
}

TEST(CursorAtlas, SizeAndLandmarks) {
  const RgbaImage& atlas = cursor_atlas();
  ASSERT_EQ(atlas.width, 1152u);
  ASSERT_EQ(atlas.height, 384u);
  ASSERT_EQ(atlas.pixels.size(), 1152u * 384u * 4u);
  const std::array<uint8_t, 4> black{0, 0, 0, 255};
  EXPECT_EQ(pixel(atlas, 56, 150), black) << "arrow body";
  EXPECT_EQ(pixel(atlas, 93, 150), black) << "arrow body";
  EXPECT_EQ(pixel(atlas, 960, 192), black) << "text beam core";
  EXPECT_EQ(pixel(atlas, 5, 380), (std::array<uint8_t, 4>{0, 0, 0, 0})) << "far from the arrow";
  for (uint32_t y = 0; y < atlas.height; ++y) {
    for (uint32_t x : {383u, 384u}) {
      ASSERT_EQ(pixel(atlas, x, y), (std::array<uint8_t, 4>{0, 0, 0, 0})) << "column " << x << " row " << y;
    }
  }
}

TEST(CursorAtlas, OneBuildPerProcessAndTheSameBytesEveryTime) {
  const RgbaImage& first = cursor_atlas();
  EXPECT_EQ(&first, &cursor_atlas());
  EXPECT_EQ(build_cursor_atlas(), first);
}

TEST(CursorShapes, EachShapeStaysInItsCell) {
  struct Case {
    const char* name;
    void (*draw)(RgbaImage&, uint32_t);
    uint32_t cell_x;
  } cases[] = {
      {"arrow", draw_arrow_cursor, 0},
      {"hand", draw_hand_cursor, 768},  // its shadow reaches the cell's right edge and is cut there
      {"text beam", draw_ibeam_cursor, 1536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RgbaImage canvas = RgbaImage::transparent(2304, 768);
    c.draw(canvas, c.cell_x);
    EXPECT_TRUE(outside_is_untouched(canvas, c.cell_x, 768));
  }
  RgbaImage hand = RgbaImage::transparent(2304, 768);
  draw_hand_cursor(hand, 768);
  bool shadow_at_edge = false;
  for (uint32_t y = 0; y < 768; ++y) shadow_at_edge |= pixel(hand, 768 + 767, y)[3] > 0;
  EXPECT_TRUE(shadow_at_edge);
}

TEST(CursorShapes, TextBeamStemCoversItsGrid) {
  RgbaImage canvas = RgbaImage::transparent(2304, 768);
  draw_ibeam_cursor(canvas, 1536);
  // White stem: columns 348..419, rows 120..647 of the cell; the black core inside it from column 360.
  EXPECT_EQ(pixel(canvas, 1536 + 348, 200), (std::array<uint8_t, 4>{255, 255, 255, 255}));
  EXPECT_EQ(pixel(canvas, 1536 + 419, 600), (std::array<uint8_t, 4>{255, 255, 255, 255}));
  EXPECT_EQ(pixel(canvas, 1536 + 347, 200)[3], 0);
  EXPECT_EQ(pixel(canvas, 1536 + 420, 200)[3], 0);
  EXPECT_EQ(pixel(canvas, 1536 + 384, 647), (std::array<uint8_t, 4>{0, 0, 0, 255})) << "bottom bar core";
  EXPECT_EQ(pixel(canvas, 1536 + 360, 300), (std::array<uint8_t, 4>{0, 0, 0, 255}));
  EXPECT_EQ(pixel(canvas, 1536 + 359, 300), (std::array<uint8_t, 4>{255, 255, 255, 255}));
}

TEST(CursorShapes, OutlineLook) {
  RgbaImage canvas = RgbaImage::transparent(768, 768);
  draw_arrow_cursor(canvas, 0);
  // Design point = pixel / 0.75. The left edge of the arrow runs along x = 51.2 design units.
  EXPECT_EQ(pixel(canvas, 150, 300), (std::array<uint8_t, 4>{0, 0, 0, 255})) << "deep inside: black";
  EXPECT_EQ(pixel(canvas, 39, 300), (std::array<uint8_t, 4>{255, 255, 255, 255})) << "on the outline: white";
  EXPECT_EQ(pixel(canvas, 5, 300), (std::array<uint8_t, 4>{0, 0, 0, 0})) << "left of the rim, no shadow";
  // Below the tail, beyond the soft edge but over the moved outline: the shadow's full alpha 0.42.
  EXPECT_EQ(pixel(canvas, 293, 724), (std::array<uint8_t, 4>{0, 0, 0, 107})) << "shadow";
  const auto soft = pixel(canvas, 280, 715);  // the white rim fading into the shadow
  EXPECT_GT(soft[0], 0);
  EXPECT_LT(soft[3], 255);
  EXPECT_EQ(pixel(canvas, 700, 100), (std::array<uint8_t, 4>{0, 0, 0, 0})) << "far away";
}

// The fast rasteriser skips edges out of reach; it must give exactly the bytes of measuring every pixel
// against every edge. Smaller cells keep the plain form quick.
TEST(CursorShapes, FastFillEqualsExhaustiveFill) {
  for (uint32_t cell : {96u, 192u, 384u}) {
    for (const auto& [name, outline] : {std::pair{"arrow", arrow_outline()}, std::pair{"hand", hand_outline()}}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(cell));
      RgbaImage fast = RgbaImage::transparent(cell * 3, cell);
      RgbaImage plain = fast;
      fill_cursor_outline(fast, cell, outline);
      fill_cursor_outline_exhaustive(plain, cell, outline);
      EXPECT_TRUE(fast == plain);
      EXPECT_TRUE(outside_is_untouched(fast, cell, cell));
    }
  }
}

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(CursorAtlas, TwoProcessesWriteIdenticalImages) {
  const std::filesystem::path tool = std::filesystem::path(PV_BINARY_DIR) / "bin" / "pennyvale-export-rules";
  std::string dir_template = (std::filesystem::temp_directory_path() / "pv-atlas-XXXXXX").string();
  ASSERT_NE(::mkdtemp(dir_template.data()), nullptr);
  const std::filesystem::path dir = dir_template;
  std::string images[2];
  for (int i = 0; i < 2; ++i) {
    const auto png = dir / ("atlas" + std::to_string(i) + ".png");
    const auto run = os::run({tool.string(), "--atlas", png.string()}, std::chrono::seconds(60));
    ASSERT_TRUE(run.has_value()) << run.error().to_string();
    ASSERT_TRUE(run->status.success()) << run->stderr_text;
    images[i] = file_bytes(png);
  }
  std::filesystem::remove_all(dir);
  ASSERT_GT(images[0].size(), 1000u);
  EXPECT_EQ(images[0].substr(1, 3), "PNG");
  EXPECT_TRUE(images[0] == images[1]);
}

}  // namespace
}  // namespace pv::export_rules
