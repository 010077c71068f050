// The CPU back end's parts on their own: the back-end choice, pixel spans of a map, the box blur's widths and
// result, and the band team.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numeric>

#include "export/compositor/band_workers.h"
#include "export/compositor/box_blur.h"
#include "export/compositor/compositor_choice.h"
#include "export/compositor/cpu_layers.h"
#include "export/compositor/cpu_shapes.h"

using namespace pv::export_compositor;

namespace {

// BGRA pixels with detail everywhere.
std::vector<uint8_t> hashed_frame(uint32_t w, uint32_t h) {
  std::vector<uint8_t> bgra(size_t{w} * h * 4);
  for (size_t i = 0; i < bgra.size(); ++i) bgra[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  return bgra;
}

cpu::ParallelFor team_of(cpu::BandWorkers& workers) {
  return [&workers](uint32_t jobs, const std::function<void(uint32_t)>& job) { workers.run(jobs, job); };
}

}  // namespace

TEST(CompositorChoice, SoftwareRasterizersAndTheSetting) {
  struct Case {
    const char* renderer;
    bool software;
  } renderers[] = {{"llvmpipe (LLVM 15.0.6, 256 bits)", true},
                   {"softpipe", true},
                   {"Mesa swrast", true},
                   {"LLVMPIPE", true},
                   {"AMD Radeon RX 6600 (radeonsi, navi23)", false},
                   {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
                   {"", false}};
  for (const auto& c : renderers) EXPECT_EQ(is_software_rasterizer(c.renderer), c.software) << c.renderer;

  struct Setting {
    const char* value;
    std::optional<CompositorKind> kind;
  } settings[] = {{"cpu", CompositorKind::cpu}, {"CPU", CompositorKind::cpu}, {"gpu", CompositorKind::gpu},
                  {"Gpu", CompositorKind::gpu}, {"", std::nullopt},           {"auto", std::nullopt},
                  {"cpus", std::nullopt}};
  for (const auto& s : settings) EXPECT_EQ(forced_compositor(s.value), s.kind) << s.value;
}

TEST(CpuLayers, SpansHoldThePixelsWhoseCentresMapInside) {
  // 100 pixels onto 0..1: pixel i's centre maps to (i + 0.5) / 100.
  const cpu::Axis to_unit{0.01, 0};
  struct Case {
    double low, high;
    int32_t begin, end;
  } cases[] = {{0, 1, 0, 100},  {0.1, 0.2, 10, 20}, {0.105, 0.2, 10, 20}, {0.106, 0.194, 11, 19},
               {-5, 5, 0, 100}, {0.5, 0.5, 50, 50}, {2, 3, 100, 100}};
  for (const auto& c : cases) {
    const cpu::Span span = cpu::span_where(to_unit, c.low, c.high, 100);
    EXPECT_EQ(span.begin, c.begin) << c.low << ".." << c.high;
    EXPECT_EQ(span.end, c.end) << c.low << ".." << c.high;
  }
  // A mirrored map gives the same pixels from the other side.
  const cpu::Span mirrored = cpu::span_where(cpu::Axis{-0.01, 1}, 0.1, 0.2, 100);
  EXPECT_EQ(mirrored.begin, 80);
  EXPECT_EQ(mirrored.end, 90);
}

TEST(VideoShape, EdgeRowsAreTheCoveredSpansOfTheRowsNotFullyCovered) {
  struct Case {
    float padding, radius, source_aspect, output_aspect;
  } cases[] = {{0.075f, 0.02f, 16 / 9.0f, 16 / 9.0f},
               {0.2f, 0.1f, 4 / 3.0f, 16 / 9.0f},
               {0, 0, 16 / 9.0f, 16 / 9.0f},
               {0.1f, 0.5f, 1, 1},
               {0.05f, 0.3f, 16 / 9.0f, 9 / 16.0f}};
  for (const Case& c : cases) {
    Uniforms u{};
    u.style_padding = c.padding, u.corner_radius = c.radius;
    u.source_aspect = c.source_aspect, u.output_aspect = c.output_aspect;
    const uint32_t w = 320, h = static_cast<uint32_t>(std::lround(320 / c.output_aspect));
    const cpu::VideoShape shape = cpu::video_shape(u, w, h);
    size_t next = 0;
    for (uint32_t y = shape.box.y; y < shape.box.y + shape.box.height; ++y) {
      const uint8_t* row = shape.inside.row(y);
      const auto covered = static_cast<uint32_t>(std::count(row, row + shape.box.width, 255));
      if (y >= shape.full_top && y < shape.full_bottom) {
        EXPECT_EQ(covered, shape.box.width) << y;
        continue;
      }
      if (covered == 0) continue;
      ASSERT_LT(next, shape.edge_rows.size()) << y;
      const cpu::PixelBox& span = shape.edge_rows[next++];
      EXPECT_EQ(span.y, y);
      EXPECT_EQ(span.height, 1u);
      EXPECT_EQ(span.width, covered) << y;  // one run
      for (uint32_t x = span.x; x < span.x + span.width; ++x) EXPECT_EQ(row[x - shape.box.x], 255) << x << "," << y;
    }
    EXPECT_EQ(next, shape.edge_rows.size()) << c.padding << " " << c.radius;
  }
}

TEST(BoxBlur, PassWidthsCarryTheGaussiansVariance) {
  for (double sigma : {0.3, 1.0, 1.6, 2.9, 5.0, 12.0}) {
    const auto widths = cpu::box_widths_for(sigma);
    ASSERT_EQ(widths.size(), 3u);
    double variance = 0;
    for (uint32_t w : widths) {
      EXPECT_EQ(w % 2, 1u) << sigma;
      variance += (double(w) * w - 1) / 12;
    }
    // Widths step by 2, so the variance lands within one step's share of sigma squared.
    EXPECT_NEAR(variance, std::max(sigma * sigma, 0.0), std::max(1.0, sigma)) << sigma;
  }
}

TEST(BoxBlur, SpreadsAnEdgeAndDims) {
  // A 64x16 source, black on the left half and white on the right, reduced by 4 and blurred at amount 1
  // (sigma 12 at full resolution, 3 texels here): the edge spreads symmetrically, the far ends stay put.
  const uint32_t w = 64, h = 16;
  std::vector<uint8_t> bgra(size_t{w} * h * 4, 255);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w / 2; ++x)
      bgra[(size_t{y} * w + x) * 4] = bgra[(size_t{y} * w + x) * 4 + 1] = bgra[(size_t{y} * w + x) * 4 + 2] = 0;
  cpu::BoxBlur blur;
  blur.prepare(w, h, 4);
  ASSERT_EQ(blur.width(), 16u);
  ASSERT_EQ(blur.height(), 4u);
  blur.reduce_rows(bgra.data(), size_t{w} * 4, 0, 4);
  blur.blur(1.0f, 0.0f);
  auto red = [&](uint32_t x) { return int(blur.pixels()[(size_t{2} * 16 + x) * 4 + 2]); };
  EXPECT_EQ(red(0), 0);
  EXPECT_EQ(red(15), 255);
  EXPECT_NEAR(red(7) + red(8), 255, 2);  // symmetric about the edge
  EXPECT_GT(red(7), 60);
  EXPECT_LT(red(8), 195);
  for (uint32_t x = 1; x < 16; ++x) EXPECT_GE(red(x), red(x - 1));

  blur.reduce_rows(bgra.data(), size_t{w} * 4, 0, 4);
  blur.blur(1.0f, 0.5f);
  EXPECT_NEAR(red(15), 128, 1);
}

TEST(BoxBlur, ReducesEachBlockToItsRoundedMean) {
  // With no blur passes (amount 0 at these divisors) the result is the reduction itself: each block's mean,
  // rounded to 8 fractional bits and then to a byte; the blocks at the right and bottom edges hold fewer pixels.
  for (uint32_t divisor : {2u, 4u}) {
    for (const auto& [w, h] : {std::pair{1331u, 19u}, std::pair{64u, 8u}, std::pair{37u, 5u}}) {
      const std::vector<uint8_t> bgra = hashed_frame(w, h);
      cpu::BoxBlur blur;
      blur.prepare(w, h, divisor);
      blur.reduce_and_blur(bgra.data(), size_t{w} * 4, 0, 0);
      size_t wrong = 0;
      for (uint32_t ry = 0; ry < blur.height(); ++ry)
        for (uint32_t rx = 0; rx < blur.width(); ++rx)
          for (uint32_t c = 0; c < 3; ++c) {
            uint32_t sum = 0, count = 0;
            for (uint32_t y = ry * divisor; y < std::min(h, (ry + 1) * divisor); ++y)
              for (uint32_t x = rx * divisor; x < std::min(w, (rx + 1) * divisor); ++x, ++count)
                sum += bgra[(size_t{y} * w + x) * 4 + c];
            const uint32_t mean = (sum * 256 + count / 2) / count;
            wrong += blur.pixels()[(size_t{ry} * blur.width() + rx) * 4 + c] != ((mean * 256 + (1u << 15)) >> 16);
          }
      EXPECT_EQ(wrong, 0u) << "divisor " << divisor << ", " << w << "x" << h;
    }
  }
}

TEST(BoxBlur, TheTeamBlursAsOneThreadDoes) {
  // A frame whose size is no multiple of the jobs' rows and columns, with detail everywhere.
  const uint32_t w = 330, h = 190;
  const std::vector<uint8_t> bgra = hashed_frame(w, h);
  cpu::BandWorkers workers(4);
  const cpu::ParallelFor team = team_of(workers);
  for (float amount : {0.2f, 0.7f, 1.0f}) {
    cpu::BoxBlur alone, together;
    alone.prepare(w, h, cpu::cpu_blur_divisor(amount));
    alone.reduce_rows(bgra.data(), size_t{w} * 4, 0, alone.height());
    alone.blur(amount, 0.25f);
    together.prepare(w, h, cpu::cpu_blur_divisor(amount));
    together.reduce_and_blur(bgra.data(), size_t{w} * 4, amount, 0.25f, team);
    ASSERT_EQ(alone.pixels().size(), together.pixels().size());
    EXPECT_TRUE(std::equal(alone.pixels().begin(), alone.pixels().end(), together.pixels().begin())) << amount;
  }
}

TEST(BoxBlur, AnUnreadBoxLeavesEveryOtherTexelAsTheWholeBlurMakesIt) {
  const uint32_t w = 1330, h = 766;
  const std::vector<uint8_t> bgra = hashed_frame(w, h);
  cpu::BandWorkers workers(3);
  const cpu::ParallelFor team = team_of(workers);
  // Boxes of the reduced frame (at most 665 x 383 texels): the usual ring's middle, boxes touching each edge, one
  // narrower than a column block, one a few texels high, the whole frame and one reaching past it.
  struct Case {
    cpu::PixelBox unread;
    bool skips;  // some of the blur's work lies inside it
  } cases[] = {{{}, false},
               {{40, 30, 250, 130}, true},
               {{0, 0, 200, 120}, true},
               {{100, 20, 232, 150}, true},
               {{10, 0, 320, 191}, true},
               {{50, 40, 20, 100}, true},
               {{40, 60, 200, 3}, true},
               {{0, 0, 665, 383}, true},
               {{300, 100, 900, 900}, true}};
  for (float amount : {0.2f, 0.5f, 1.0f}) {
    cpu::BoxBlur whole;
    whole.prepare(w, h, cpu::cpu_blur_divisor(amount));
    whole.reduce_and_blur(bgra.data(), size_t{w} * 4, amount, 0.3f);
    for (const Case& c : cases) {
      for (bool together : {false, true}) {
        cpu::BoxBlur part;
        part.prepare(w, h, cpu::cpu_blur_divisor(amount));
        std::vector<uint8_t> before(part.pixels().begin(), part.pixels().end());
        part.reduce_and_blur(bgra.data(), size_t{w} * 4, amount, 0.3f, together ? team : cpu::run_serially, c.unread);
        const cpu::PixelBox& u = c.unread;
        size_t differing = 0, untouched = 0;
        for (uint32_t y = 0; y < part.height(); ++y)
          for (uint32_t x = 0; x < part.width(); ++x) {
            const size_t at = (size_t{y} * part.width() + x) * 4;
            const bool inside = x >= u.x && x < u.x + u.width && y >= u.y && y < u.y + u.height;
            const bool same = std::equal(&part.pixels()[at], &part.pixels()[at] + 3, &whole.pixels()[at]);
            if (!inside) differing += !same;
            if (inside) untouched += std::equal(&part.pixels()[at], &part.pixels()[at] + 3, &before[at]);
          }
        EXPECT_EQ(differing, 0u) << amount << " " << u.x << "," << u.y << " " << u.width << "x" << u.height;
        EXPECT_EQ(untouched > 0, c.skips) << amount << " " << u.x << "," << u.y << " " << u.width << "x" << u.height;
      }
    }
  }
}

TEST(BandWorkers, EveryJobRunsOnceWhateverTheTeam) {
  for (unsigned threads : {1u, 2u, 5u}) {
    cpu::BandWorkers workers(threads);
    for (uint32_t jobs : {0u, 1u, 3u, 64u}) {
      std::vector<std::atomic<int>> runs(jobs);
      for (int round = 0; round < 20; ++round) workers.run(jobs, [&](uint32_t i) { runs[i].fetch_add(1); });
      for (uint32_t i = 0; i < jobs; ++i) EXPECT_EQ(runs[i].load(), 20) << threads << " threads, job " << i;
    }
  }
}
