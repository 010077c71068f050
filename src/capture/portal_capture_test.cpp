#include "capture/portal_capture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "os/gpu/gpu.h"

namespace pv::capture {
namespace {

constexpr uint32_t kWidth = 320, kHeight = 200;

// A picture whose every pixel says where it is: bytes (x, y, 200, 255) in memory.
std::vector<uint8_t> position_picture() {
  std::vector<uint8_t> bytes(kWidth * kHeight * 4);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      uint8_t* p = &bytes[(y * kWidth + x) * 4];
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = 200;
      p[3] = 255;
    }
  }
  return bytes;
}

struct Case {
  const char* name;
  os::screencast::PixelOrder order;
  std::optional<desktop::AreaTarget> area;
  uint32_t want_width, want_height;
  uint32_t source_x, source_y;  // where the recorded picture's corner comes from
};

TEST(PortalFrameHandler, CopiesTheFirstPictureAtItsSizeOrTheAreasCrop) {
  const Case cases[] = {
      {"whole BGRx", os::screencast::PixelOrder::bgrx, std::nullopt, kWidth, kHeight, 0, 0},
      {"whole RGBx", os::screencast::PixelOrder::rgbx, std::nullopt, kWidth, kHeight, 0, 0},
      {"area", os::screencast::PixelOrder::bgrx, desktop::AreaTarget{40, 20, 130, 140, 1}, 130, 140, 40, 20},
      {"area of RGBx", os::screencast::PixelOrder::rgbx, desktop::AreaTarget{100, 50, 200, 128, 1}, 200, 128, 100, 50},
  };
  const std::vector<uint8_t> picture = position_picture();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto made = os::gpu::create_device(nullptr, os::gpu::DriverType::hardware, 0);
    ASSERT_TRUE(made);
    PortalCaptureState state;
    auto [sender, receiver] = make_one_shot<uint64_t>();
    state.first_frame_sender.emplace(std::move(sender));
    state.device = made->device;
    state.frame_slot = std::make_shared<FrameSlot<os::gpu::Texture2D>>();
    state.area = c.area;
    state.origin_x = 100;
    state.origin_y = 50;
    os::screencast::StreamFrame frame{picture, kWidth * 4, kWidth,
                                      kHeight, c.order,    os::screencast::StreamPointer{7, 9}};
    ASSERT_TRUE(portal_frame_handler(state, frame));
    EXPECT_TRUE(receiver.recv().has_value()) << "the first picture is announced";
    EXPECT_EQ(state.capture.width, c.want_width);
    EXPECT_EQ(state.capture.height, c.want_height);
    auto latest = state.frame_slot->load();
    ASSERT_TRUE(latest);
    auto pixels = std::const_pointer_cast<os::gpu::Texture2D>(latest)->pixels(0);
    // Recorded BGRA: the source's red channel (200) is the third byte whatever order the stream had.
    const bool swapped = c.order == os::screencast::PixelOrder::rgbx;
    for (const auto& [x, y] : {std::pair<uint32_t, uint32_t>{0, 0}, {5, 3}, {c.want_width - 1, c.want_height - 1}}) {
      const size_t at = y * latest->row_pitch() + x * 4;
      EXPECT_EQ(pixels[at + (swapped ? 2 : 0)], static_cast<uint8_t>(c.source_x + x)) << x << "," << y;
      EXPECT_EQ(pixels[at + 1], static_cast<uint8_t>(c.source_y + y)) << x << "," << y;
      EXPECT_EQ(pixels[at + (swapped ? 0 : 2)], 200) << x << "," << y;
    }
    // The pointer of the metadata, on the desktop.
    EXPECT_TRUE(state.pointer_known.load());
    EXPECT_EQ(state.pointer_x.load(), 107);
    EXPECT_EQ(state.pointer_y.load(), 59);
  }
}

}  // namespace
}  // namespace pv::capture
