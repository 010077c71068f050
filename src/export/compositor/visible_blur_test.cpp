// The CPU renderer blurs only the part of the recording its frame shows around the video: every frame comes
// out byte for byte as with the whole recording blurred, whatever the padding, corners, shadow, zoom, crop and
// aspects, and from frame to frame as the zoom moves over an unchanged source.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "export/compositor/cpu_renderer.h"

using namespace pv::export_compositor;
using pv::export_rules::RenderStyle;
using pv::os::gpu::Texture2D;

namespace {

// Fine detail everywhere, so any texel of the blur that differs shows in the frame.
Texture2D detailed_source(uint32_t width, uint32_t height) {
  Texture2D texture(nullptr, {width, height});
  auto pixels = texture.pixels(0);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = pixels.data() + y * texture.row_pitch() + size_t{x} * 4;
      const uint32_t hash = (x * 2654435761u) ^ (y * 2246822519u);
      p[0] = static_cast<uint8_t>(hash >> 8), p[1] = static_cast<uint8_t>(hash >> 16);
      p[2] = static_cast<uint8_t>((x + y) * 3), p[3] = 255;
    }
  return texture;
}

std::unique_ptr<CpuRenderer> renderer(uint32_t width, uint32_t height, uint32_t video_width, uint32_t video_height,
                                      bool whole_blur) {
  GpuRendererConfig config;
  config.output_width = width;
  config.output_height = height;
  config.cursor_atlas = RgbaImage{3, 1, std::vector<uint8_t>(12, 255)};
  auto made = CpuRenderer::create(std::move(config), 3);
  EXPECT_TRUE(made) << made.error().to_string();
  (*made)->set_video_size(video_width, video_height);
  (*made)->set_whole_blur(whole_blur);
  return std::move(*made);
}

struct Look {
  const char* name;
  float padding, corner_radius, shadow, blur_amount, dim_amount;
  float crop_x = 0, crop_width = 1;
};

struct Frame {
  ZoomState zoom;
  bool new_source = true;
};

// Draws the frames in turn with the blur restricted and with the whole blur; every byte must agree.
void expect_same_frames(const Look& look, uint32_t width, uint32_t height, uint32_t video_width, uint32_t video_height,
                        const std::vector<Frame>& frames) {
  RenderStyle style;
  style.padding = look.padding;
  style.corner_radius = look.corner_radius;
  style.shadow = look.shadow;
  style.background_mode = 2;
  style.blur_amount = look.blur_amount;
  style.dim_amount = look.dim_amount;
  style.crop_x = look.crop_x;
  style.crop_width = look.crop_width;
  const Texture2D source = detailed_source(video_width, video_height);
  auto shown = renderer(width, height, video_width, video_height, false);
  auto whole = renderer(width, height, video_width, video_height, true);
  Texture2D a(nullptr, {width, height}), b(nullptr, {width, height});
  for (size_t i = 0; i < frames.size(); ++i) {
    for (auto* r : {shown.get(), whole.get()}) {
      if (!frames[i].new_source) r->source_unchanged();
      r->zoom_motion_blur(frames[i].zoom, frames[i].zoom, false);
    }
    ASSERT_TRUE(shown->render_composited_frame(source, a, frames[i].zoom, {}, {}, std::nullopt, style, nullptr, 1));
    ASSERT_TRUE(whole->render_composited_frame(source, b, frames[i].zoom, {}, {}, std::nullopt, style, nullptr, 1));
    size_t differing = 0;
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width * 4; ++x)
        differing += a.pixels(0)[y * a.row_pitch() + x] != b.pixels(0)[y * b.row_pitch() + x];
    EXPECT_EQ(differing, 0u) << look.name << ", frame " << i << ", " << width << "x" << height << " from "
                             << video_width << "x" << video_height;
  }
}

const Look looks[] = {
    {"the usual look", 0.075f, 18, 0.55f, 0.5f, 0.2f},
    {"thin padding, square corners, no shadow", 0.02f, 0, 0, 1.0f, 0},
    {"wide padding, round corners", 0.2f, 60, 0.55f, 0.2f, 0},
    {"widest padding", 0.35f, 18, 1.0f, 0.7f, 0.5f},
    {"no padding", 0, 0, 0, 0.5f, 0},
    {"cropped", 0.075f, 18, 0.55f, 0.5f, 0, 0.1f, 0.7f},
};

}  // namespace

TEST(VisibleBlur, FramesEqualTheWholeBlursInEveryLook) {
  for (const Look& look : looks) {
    expect_same_frames(look, 640, 360, 640, 360, {{}});
    // The source's aspect differs from the canvas's: the blur fills the canvas and is cut on one axis.
    expect_same_frames(look, 640, 360, 480, 360, {{}});
    expect_same_frames(look, 360, 640, 640, 360, {{}});
  }
}

TEST(VisibleBlur, FramesEqualTheWholeBlursAsTheZoomMovesOverOneSource) {
  // Zoomed in, then past the source's corners (the rectangle shows background inside it too) and back, with the
  // source unchanged: the blur kept from the frame before is not reused where the frame shows more of it.
  const std::vector<Frame> frames = {{{1.0f, 0.5f, 0.5f}},          {{1.8f, 0.3f, 0.6f}},
                                     {{2.5f, 0.05f, 0.95f}, false}, {{1.0f, 0.5f, 0.5f}, false},
                                     {{1.4f, 0.9f, 0.1f}, false},   {{1.4f, 0.9f, 0.1f}}};
  for (const Look& look : looks) expect_same_frames(look, 640, 360, 640, 360, frames);
}
