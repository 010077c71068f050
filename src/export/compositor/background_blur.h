#pragma once
// The blurred-recording background: a separable Gaussian in two passes (horizontal into texture A, vertical
// into texture B), 8 bits per channel in between. Strong blurs run at a half or a quarter of the source's
// resolution (the source first box-averaged down, radius and sigma scaled with it; the compositor's linear
// sampling scales the result back up), which is where llvmpipe spends most of a blurred frame.

#include <cstdint>
#include <memory>

#include "common/error.h"
#include "os/gpu/gl_device.h"

namespace pv::export_compositor {

inline constexpr int max_blur_radius = 32;

struct BlurUniforms {
  uint32_t width;
  uint32_t height;
  float radius;
  float sigma;
};
static_assert(sizeof(BlurUniforms) == 16);

// Radius 2 to 30 texels (blur amount clamped to 0..1), sigma 0.4 x radius.
BlurUniforms blur_uniforms(uint32_t width, uint32_t height, float blur_amount);

// The coarsest resolution divisor (1, 2 or 4) whose result, scaled back up as the compositor samples it, stays
// within 4 of 255 on every channel and 1 on average of the full-resolution blur, over a screen-like frame
// (glyph runs, colour bars) and a hard black/white edge. Measured (blur_test.cpp checks it):
//
//   amount  radius   divisor 2: worst / mean   divisor 4: worst / mean
//   0.00     2.0        77 / 8.21                141 / 18.5
//   0.20     7.6        10 / 1.24                 39 / 4.11
//   0.35    11.8         5 / 0.72                 15 / 1.79
//   0.40    13.2         4 / 0.54   <- from here   14 / 1.45
//   0.70    21.6         3 / 0.27                  9 / 0.71
//   1.00    30.0         2 / 0.21                  6 / 0.52
//
// So: half resolution from radius 13.2 (amount 0.4) on, full resolution below; a quarter never meets it (its
// worst texels lie at the frame's border, where the full blur repeats single border texels).
uint32_t blur_divisor_for(float blur_amount);

class BlurResources {
public:
  // The 1x1 placeholder bound on frames without blur; the blur objects appear on the first blurred frame.
  static Result<BlurResources> create(os::gpu::GlDevice& device);

  const os::gpu::GlTexture& placeholder() const { return *placeholder_; }
  bool built() const { return texture_a_ != nullptr; }

  // Texture B can be read back (it is also a render target), for checks of the blur alone.
  // Blurs the source (width x height, the recorded video size) and gives the blurred texture (texture B).
  // With a divisor of 2 or 4 the result is that many times smaller on each side (`blurred_size`). The texels
  // of B inside `unread` are nobody's: the passes leave them, and what they need only for them, undrawn.
  Result<const os::gpu::GlTexture*> run(os::gpu::GlDevice& device, const os::gpu::GlTexture& source, uint32_t width,
                                        uint32_t height, float blur_amount, uint32_t divisor = 1,
                                        os::gpu::PixelBox unread = {});

  // A side of the blurred texture for a source side and divisor.
  static uint32_t blurred_size(uint32_t size, uint32_t divisor) { return (size + divisor - 1) / divisor; }

private:
  Status build(os::gpu::GlDevice& device, uint32_t width, uint32_t height, uint32_t divisor);

  std::unique_ptr<os::gpu::GlTexture> placeholder_;
  std::unique_ptr<os::gpu::GlTexture> texture_a_, texture_b_, reduced_;
  std::unique_ptr<os::gpu::GlProgram> horizontal_, vertical_, reduce_;
  std::unique_ptr<os::gpu::GlBuffer> uniforms_, reduce_uniforms_;
  uint32_t width_ = 0, height_ = 0, divisor_ = 1;
  // The passes are built for one radius and sigma (their weights are constants of the program).
  int program_radius_ = -1;
  float program_sigma_ = 0;
};

}  // namespace pv::export_compositor
