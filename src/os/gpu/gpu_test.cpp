#include <gtest/gtest.h>

#include "os/gpu/gpu.h"

using namespace pv::os::gpu;

namespace {
void fill(Texture2D& t, uint32_t sub, uint8_t base) {
  auto px = t.pixels(sub);
  for (uint32_t y = 0; y < t.desc().height; ++y)
    for (uint32_t x = 0; x < t.desc().width; ++x)
      px[y * t.row_pitch() + x * 4] = static_cast<uint8_t>(base + y * 16 + x);
}
uint8_t at(const Texture2D& t, uint32_t sub, uint32_t x, uint32_t y) {
  return t.pixels(sub)[y * t.row_pitch() + x * 4];
}
}  // namespace

TEST(OsGpu, CopiesWholeTexturesAndClippedRegions) {
  auto made = create_device(nullptr, DriverType::hardware, create_bgra_support | create_video_support);
  ASSERT_TRUE(made);
  made->device->set_multithread_protected(true);
  auto src = made->device->create_texture_2d({8, 6});
  auto dst = made->device->create_texture_2d({8, 6});
  auto small = made->device->create_texture_2d({4, 4});
  ASSERT_TRUE(src && dst && small);
  EXPECT_EQ((*src)->row_pitch() % 64, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>((*src)->pixels(0).data()) % 64, 0u);
  fill(**src, 0, 0);
  ASSERT_TRUE(made->context->copy_resource(**dst, **src));
  EXPECT_EQ(at(**dst, 0, 7, 5), 5 * 16 + 7);
  EXPECT_FALSE(made->context->copy_resource(**small, **src));

  // A crop box at (2, 1) of 6x3, copied to the 4x4 texture's origin, is cut at its edge.
  ASSERT_TRUE(made->context->copy_subresource_region(**small, 0, 0, 0, 0, **src, 0, Box{2, 1, 0, 8, 4, 1}));
  EXPECT_EQ(at(**small, 0, 0, 0), 1 * 16 + 2);
  EXPECT_EQ(at(**small, 0, 3, 2), 3 * 16 + 5);
  EXPECT_EQ(at(**small, 0, 0, 3), 0);  // below the box: untouched
}

TEST(OsGpu, RefusesInvalidTexturesAndDriverTypes) {
  auto made = create_device(nullptr, DriverType::hardware, 0);
  ASSERT_TRUE(made);
  EXPECT_FALSE(made->device->create_texture_2d({0, 10}));
  EXPECT_FALSE(made->device->create_texture_2d({20000, 10}));
  auto adapters = enumerate_adapters();
  ASSERT_FALSE(adapters.empty());
  EXPECT_TRUE(create_device(&adapters[0], DriverType::unknown, 0));
  EXPECT_FALSE(create_device(&adapters[0], DriverType::hardware, 0));
}
