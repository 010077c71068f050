#include <gtest/gtest.h>

#include <algorithm>

#include "capture/damage_capture.h"
#include "capture/texture_pool.h"
#include "os/gpu/gpu.h"

namespace pv::capture {
namespace {

TEST(GpuTexturePool, ReusesFreeTexturesAndHoldsAtMostFour) {
  auto made = os::gpu::create_device(nullptr, os::gpu::DriverType::hardware, 0);
  ASSERT_TRUE(made);
  GpuTexturePool pool(made->device, {64, 32});
  std::vector<std::shared_ptr<os::gpu::Texture2D>> held;
  for (int i = 0; i < 4; ++i) {
    auto t = pool.acquire();
    ASSERT_TRUE(t && *t);
    EXPECT_EQ((*t)->desc().width, 64u);
    held.push_back(*t);
  }
  auto none = pool.acquire();
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);  // every texture in use: the frame is dropped
  const os::gpu::Texture2D* second = held[1].get();
  held[1].reset();
  EXPECT_EQ(pool.acquire()->get(), second);
  EXPECT_EQ(pool.count(), 4u);
}

// Each recording takes the process's pool: after many recordings there are still only the textures one
// recording needed, the very same ones, and a recording of another size replaces them.
TEST(RecordingTexturePool, EveryRecordingReusesTheSameFewTextures) {
  auto made = os::gpu::create_device(nullptr, os::gpu::DriverType::hardware, 0);
  ASSERT_TRUE(made);
  const PixelSize size{96, 48};
  std::vector<const os::gpu::Texture2D*> first_recording;
  for (int recording = 0; recording < 20; ++recording) {
    // Each recording has a device of its own.
    auto device = os::gpu::create_device(nullptr, os::gpu::DriverType::hardware, 0);
    ASSERT_TRUE(device);
    std::shared_ptr<GpuTexturePool> pool = recording_texture_pool(device->device, size);
    std::vector<std::shared_ptr<os::gpu::Texture2D>> held;  // the slot's and the encoder's, at worst all
    for (size_t i = 0; i < kMaxPooledTextures; ++i) {
      auto texture = pool->acquire();
      ASSERT_TRUE(texture && *texture);
      EXPECT_EQ((*texture)->desc().width, size.width);
      held.push_back(*texture);
    }
    std::vector<const os::gpu::Texture2D*> used;
    for (const auto& t : held) used.push_back(t.get());
    if (recording == 0) first_recording = used;
    EXPECT_EQ(used, first_recording) << "recording " << recording;
    EXPECT_EQ(pool->count(), kMaxPooledTextures);
  }
  // Another size: the old textures go, a texture still held lives on with its holder alone.
  auto held = recording_texture_pool(made->device, size)->acquire();
  ASSERT_TRUE(held && *held);
  std::shared_ptr<GpuTexturePool> pool = recording_texture_pool(made->device, {64, 32});
  EXPECT_EQ(pool->count(), 0u);
  EXPECT_EQ((*held).use_count(), 1);
  auto next = pool->acquire();
  ASSERT_TRUE(next && *next);
  EXPECT_EQ((*next)->desc().width, 64u);
}

TEST(FrameCopy, CopiesTheOverlapAndBlackensTheRest) {
  auto made = os::gpu::create_device(nullptr, os::gpu::DriverType::hardware, 0);
  ASSERT_TRUE(made);
  auto texture = *made->device->create_texture_2d({4, 3});
  std::fill(texture->pixels(0).begin(), texture->pixels(0).end(), uint8_t{0x55});
  // A 3 x 2 source (a window that shrank), every pixel's bytes = its x + 10 * y.
  std::vector<uint8_t> source(3 * 2 * 4);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 3; ++x)
      for (int c = 0; c < 4; ++c) source[(y * 3 + x) * 4 + c] = static_cast<uint8_t>(x + 10 * y + 1);
  os::capture::FrameView view{source, 12, 3, 2, 3, 2};
  copy_frame_into(view, 0, 0, *texture);
  auto px = [&](uint32_t x, uint32_t y) { return texture->pixels(0)[y * texture->row_pitch() + x * 4]; };
  EXPECT_EQ(px(0, 0), 1);
  EXPECT_EQ(px(2, 1), 13);
  EXPECT_EQ(px(3, 0), 0);  // right of the source
  EXPECT_EQ(px(0, 2), 0);  // below it
  // From an offset (a crop box): the source's (1, 1) lands at the texture's origin.
  copy_frame_into(view, 1, 1, *texture);
  EXPECT_EQ(px(0, 0), 12);
  EXPECT_EQ(px(1, 0), 13);
  EXPECT_EQ(px(2, 0), 0);
  EXPECT_EQ(px(0, 1), 0);
}

}  // namespace
}  // namespace pv::capture
