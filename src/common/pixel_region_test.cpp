#include "common/pixel_region.h"

#include <gtest/gtest.h>

#include <vector>

namespace pv {
namespace {

std::vector<PixelRect> rects_of(const PixelRegion& region) {
  return std::vector<PixelRect>(region.rects().begin(), region.rects().end());
}

TEST(PixelRegion, KeepsRectanglesApartAndDropsOnesAlreadyHeld) {
  struct Case {
    const char* name;
    std::vector<PixelRect> added;
    std::vector<PixelRect> held;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, {}},
      {"an empty rectangle adds nothing", {{5, 5, 0, 10}}, {}},
      {"two apart", {{0, 0, 10, 10}, {20, 0, 10, 10}}, {{0, 0, 10, 10}, {20, 0, 10, 10}}},
      {"the same twice", {{4, 4, 8, 8}, {4, 4, 8, 8}}, {{4, 4, 8, 8}}},
      {"one inside the first", {{0, 0, 100, 100}, {10, 10, 5, 5}}, {{0, 0, 100, 100}}},
      {"one that holds earlier ones", {{10, 10, 5, 5}, {30, 30, 5, 5}, {0, 0, 100, 100}}, {{0, 0, 100, 100}}},
      {"overlapping ones stay", {{0, 0, 10, 10}, {5, 5, 10, 10}}, {{0, 0, 10, 10}, {5, 5, 10, 10}}},
  };
  for (const Case& c : cases) {
    PixelRegion region;
    for (const PixelRect& r : c.added) region.add(r);
    EXPECT_EQ(rects_of(region), c.held) << c.name;
  }
}

TEST(PixelRegion, FoldsIntoTheBoundingBoxPastItsCapacity) {
  PixelRegion region;
  for (uint32_t i = 0; i < PixelRegion::capacity; ++i) region.add(PixelRect{i * 10, i * 5, 2, 2});
  EXPECT_EQ(region.rects().size(), PixelRegion::capacity);
  region.add(PixelRect{PixelRegion::capacity * 10, PixelRegion::capacity * 5, 2, 2});
  ASSERT_EQ(region.rects().size(), 1u);
  const uint32_t last = PixelRegion::capacity;
  EXPECT_EQ(region.rects()[0], (PixelRect{0, 0, last * 10 + 2, last * 5 + 2}));
  // Every pixel added is still covered.
  for (uint32_t i = 0; i <= PixelRegion::capacity; ++i) EXPECT_TRUE(region.rects()[0].contains({i * 10, i * 5, 2, 2}));
}

TEST(PixelRegion, ClipsAndBoundsRectangles) {
  const PixelRect frame{0, 0, 100, 50};
  EXPECT_EQ(clipped({90, 40, 20, 20}, frame), (PixelRect{90, 40, 10, 10}));
  EXPECT_TRUE(clipped({100, 0, 5, 5}, frame).empty());
  EXPECT_EQ(bounding_box({0, 0, 2, 2}, {10, 20, 5, 5}), (PixelRect{0, 0, 15, 25}));
  EXPECT_EQ(bounding_box({}, {3, 3, 1, 1}), (PixelRect{3, 3, 1, 1}));
  PixelRegion region = PixelRegion::of({0, 0, 4, 4});
  region.add(PixelRegion::of({8, 8, 2, 2}));
  EXPECT_EQ(region.area(), 20u);
  EXPECT_EQ(region.bounds(), (PixelRect{0, 0, 10, 10}));
}

}  // namespace
}  // namespace pv
